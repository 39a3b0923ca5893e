#include "strip/chain_stripper.h"

#include <gtest/gtest.h>

#include <string>

#include "support/literal_stripper.h"
#include "support/random_lines.h"

namespace decurly {
namespace {

using testing::literal_strip_codes;

// strip_codes hands the ChainStripper only the stretches that need it; on
// its own it must get any whole line right, written elsewhere or in place.
TEST(ChainStripperTest, StripsWholeLinesLikeTheLiteralPasses) {
  testing::RandomLines random(99);
  ChainStripper stripper;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = i % 100 == 0 ? random.line(2000) : random.line_of_random_length();
    const std::string expected = literal_strip_codes(line);

    std::string elsewhere(line.size(), '?');
    elsewhere.resize(stripper.strip(line.data(), line.size(), elsewhere.data()));
    ASSERT_EQ(elsewhere, expected) << "line \"" << line << "\"";

    std::string in_place = line;
    in_place.resize(stripper.strip(in_place.data(), in_place.size(), in_place.data()));
    ASSERT_EQ(in_place, expected) << "line \"" << line << "\"";
  }
}

// Stretches of up to 64 bytes are followed with a bit per byte, longer ones with links.
TEST(ChainStripperTest, BothWaysAgreeAroundTheirBorder) {
  testing::RandomLines random(64);
  ChainStripper stripper;
  for (std::size_t length : {63u, 64u, 65u}) {
    for (int i = 0; i < 3000; ++i) {
      std::string line = random.line(40);
      if (line.size() < length) continue;
      line.resize(length);
      std::string out(length, '?');
      out.resize(stripper.strip(line.data(), length, out.data()));
      ASSERT_EQ(out, literal_strip_codes(line)) << "line \"" << line << "\"";
    }
  }
}

TEST(ChainStripperTest, EmptyTextAndTextWithoutBraces) {
  ChainStripper stripper;
  char out[8] = {};
  EXPECT_EQ(stripper.strip("", 0, out), 0u);
  EXPECT_EQ(stripper.strip("CS TM", 5, out), 5u);
  EXPECT_EQ(std::string(out, 5), "CS TM");
}

}  // namespace
}  // namespace decurly
