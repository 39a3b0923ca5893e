#include "strip/chain_stripper.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "strip/vocabulary.h"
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

std::string repeated(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// Runs of "{" are followed as wholes: a run shrinks by one "{" for each code
// its last "{" opens, two runs meet when the text between them goes, and a
// used-up run lets the run before it see on.
TEST(ChainStripperTest, RunsOfBracesAndWhatFollowsThem) {
  std::string every_code;  // in vocabulary order: each removal forms the next code
  for (const std::string_view code : kCodes) every_code += code;
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a line of 32,000 {", std::string(32000, '{')},
      {"32,000 { then a code", std::string(32000, '{') + "CS"},
      {"codes formed by removal, too late for their pass",
       std::string(10900, '{') + repeated("CS", 10900)},
      {"every code formed in its turn", repeated(std::string(kCodeCount, '{') + every_code, 3)},
      {"the same in reverse order: all too late",
       std::string(kCodeCount, '{') + std::string(every_code.rbegin(), every_code.rend())},
      {"runs that meet", "{{CS{{TM{PBNS{{{CSCS{"},
      {"a used-up run, one character between", "{T{CSM{{X{CSPB{C{{CSTMS"},
      {"a used-up run, two characters between", "{{TM{CSPB"},
      {"a run at the very end", "{CSTM{{{{"},
      // A run takes the codes it forms in its own text at once, not each in
      // its pass, only while others cannot see the change: until its text is
      // down to two characters, the last of which could see past the run
      // behind it once that goes, or the run is down to its last "{".
      {"a run's text down to two characters", "{{{CSPB{PBTM"},
      {"a run's text down to one character", "{{{CSCPB{TMC{"},
      {"a run's text of an odd length", "{{{{CSTMCPB{PBCSCS"},
      {"a run down to its last {", "{{CSPBTM"},
  };
  ChainStripper stripper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out(c.text.size(), '?');
    out.resize(stripper.strip(c.text.data(), c.text.size(), out.data()));
    EXPECT_EQ(out, literal_strip_codes(c.text));
  }
}

// Runs of every length between random pieces, and a stretch longer than
// the small indices hold.
TEST(ChainStripperTest, RandomRunsAndAVeryLongStretch) {
  testing::RandomLines random(5);
  std::mt19937 engine(6);
  ChainStripper stripper;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const std::size_t pieces = 1 + engine() % 30;
    for (std::size_t p = 0; p < pieces; ++p) {
      text += std::string(engine() % 2 == 0 ? 1 + engine() % 4 : engine() % 300, '{');
      text += engine() % 3 == 0 ? random.line(1) : random.code() + random.code();
    }
    std::string out(text.size(), '?');
    out.resize(stripper.strip(text.data(), text.size(), out.data()));
    ASSERT_EQ(out, literal_strip_codes(text)) << "\"" << text << "\"";
  }
  std::string very_long;
  while (very_long.size() < 70000) very_long += std::string(engine() % 50, '{') + random.line(3);
  std::string out = very_long;
  out.resize(stripper.strip(out.data(), out.size(), out.data()));
  EXPECT_EQ(out, literal_strip_codes(very_long));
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
