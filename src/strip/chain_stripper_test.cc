#include "strip/chain_stripper.h"

#include <gtest/gtest.h>

#include <string>

#include "strip/literal_stripper.h"
#include "strip/random_lines.h"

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

TEST(ChainStripperTest, EmptyTextAndTextWithoutBraces) {
  ChainStripper stripper;
  char out[8] = {};
  EXPECT_EQ(stripper.strip("", 0, out), 0u);
  EXPECT_EQ(stripper.strip("CS TM", 5, out), 5u);
  EXPECT_EQ(std::string(out, 5), "CS TM");
}

}  // namespace
}  // namespace decurly
