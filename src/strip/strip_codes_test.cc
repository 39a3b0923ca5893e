#include "strip/strip_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "strip/vocabulary.h"
#include "support/literal_stripper.h"
#include "support/random_lines.h"

namespace decurly {
namespace {

using testing::literal_passes;
using testing::literal_strip_codes;
using testing::RandomLines;

// Strips `text` into room of exactly its length, followed by guard bytes
// that must stay as they are. The text is followed by bytes that would make
// codes if the stripper looked past its end.
std::string stripped_apart(const std::string& text, StripMoves moves) {
  constexpr char kGuard = '\xa5';
  const std::string followed = text + "MS{CSTM";
  std::vector<char> out(text.size() + 64, kGuard);
  const std::size_t length = strip_codes(followed.data(), text.size(), out.data(), moves);
  EXPECT_LE(length, text.size());
  EXPECT_TRUE(std::all_of(out.begin() + text.size(), out.end(), [](char c) { return c == kGuard; }))
      << "written past the room";
  return std::string(out.data(), length);
}

// The same, moved both ways, which must agree.
std::string stripped_apart(const std::string& text) {
  const std::string fastest = stripped_apart(text, StripMoves::kFastest);
  EXPECT_EQ(stripped_apart(text, StripMoves::kStretchByStretch), fastest)
      << "stretch by stretch, \"" << text << "\"";
  return fastest;
}

// A line stripped in place, as the one-thread conversion strips it; moved
// stretch by stretch, it must come out the same.
std::string stripped(std::string line) {
  const std::string by_stretches = stripped_apart(line, StripMoves::kStretchByStretch);
  strip_codes(line);
  EXPECT_EQ(by_stretches, line) << "stretch by stretch, \"" << line << "\"";
  return line;
}

struct Case {
  std::string before;
  std::string after;
};

// Lines as read and as written; both the stripper and the literal passes must agree.
const Case kCases[] = {
    {"Hello {CSworld", "Hello world"},
    {"Price {UB100{UB", "Price 100"},
    {"{FNArial}", "Arial}"},
    {"{PB{NS Text {cs}", " Text cs}"},
    {"{2J{C1{c1", "c1"},
    {"{{CSTM", ""},
    {"{{TMCS", "CS"},
    {"{C{CSS", "CS"},
    {"{CSX", "X"},
    {"a{b", "ab"},
    {"{{{", ""},
    {"No codes here", "No codes here"},
    {"", ""},
    {"CS C1 2J RC", "CS C1 2J RC"},
    {"{", ""},
    {"x{", "x"},
    {"{C", "C"},
    {"ab{C", "abC"},
    {"{cs", "cs"},
    {"{{CS", ""},
    {"a {CS b", "a  b"},
    {"{RC{RC{RC", ""},
    {"{CS{CS", ""},
    {"{{CS{CSCS", "CS"},    // pass 1 removes both, the "{CS" formed in pass 1 stays
    {"{{CSPB", ""},         // PB (pass 2) formed in pass 1: removed
    {"{{PBCS", "CS"},       // CS (pass 1) formed in pass 2: kept
    {"{{{CSTMTR", ""},      // pass 1, then 8 forms TR, pass 9 removes it
    {"{{{TRTMCS", "TMCS"},  // TM (pass 8) formed in pass 9: kept, and blocks the outer "{"
    {"{C{CS{TMSx", "CSx"},
    {"{T{CSM{CSx", "x"},  // both inner codes go in pass 1, forming "{TM", removed in pass 8
    {"{XY}", "XY}"},
    {std::string("\0{CS\0", 5), std::string("\0\0", 2)},
    {"\x7b\xff\xfe", "\xff\xfe"},
    {"{\r\n{CS\n", "\r\n\n"},
};

TEST(StripCodesTest, WorkedExamplesAndEdgeCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("line \"" + c.before + "\"");
    EXPECT_EQ(literal_strip_codes(c.before), c.after) << "literal reference";
    EXPECT_EQ(stripped(c.before), c.after) << "strip_codes";
  }
}

TEST(StripCodesTest, EveryCodeGoesAndItsNeighboursStay) {
  for (std::string_view code : kCodes) {
    const std::string line = "<{" + std::string(code) + "|" + std::string(code) + ">";
    EXPECT_EQ(stripped(line), "<|" + std::string(code) + ">") << code;
  }
}

// A run of "{"s followed by codes: the innermost "{" opens the first code;
// each removal shows the next "{" the next code. In rising pass order every
// code goes; in falling order each formed code comes too late and stays.
TEST(StripCodesTest, DeepChainsFollowVocabularyOrder) {
  std::string rising(kCodeCount, '{');
  for (std::string_view code : kCodes) rising += code;
  EXPECT_EQ(literal_strip_codes(rising), "");
  EXPECT_EQ(stripped(rising), "");

  std::string falling(kCodeCount, '{');
  for (auto code = kCodes.rbegin(); code != kCodes.rend(); ++code) falling += *code;
  const std::string expected = falling.substr(kCodeCount + 2);
  EXPECT_EQ(literal_strip_codes(falling), expected);
  EXPECT_EQ(stripped(falling), expected);
}

// What the random sample held: codes formed by a removal, kept and removed.
struct FormedCodes {
  std::size_t kept = 0;
  std::size_t removed = 0;

  void count(const std::string& line) {
    std::size_t codes_as_read = 0;
    for (std::size_t i = 0; i + 2 < line.size(); ++i) {
      if (line[i] == '{' && code_pass(line[i + 1], line[i + 2]) != 0) ++codes_as_read;
    }
    const std::string before_brace_pass = literal_passes(line, 149);
    // Every code in the line as read goes in its pass, so any code left is a formed one...
    for (std::size_t i = 0; i + 2 < before_brace_pass.size(); ++i) {
      if (before_brace_pass[i] == '{' &&
          code_pass(before_brace_pass[i + 1], before_brace_pass[i + 2]) != 0) {
        ++kept;
      }
    }
    // ...and any removal beyond the codes as read removed a formed one.
    removed += (line.size() - before_brace_pass.size()) / 3 - codes_as_read;
  }
};

TEST(StripCodesTest, MatchesTheLiteralPassesOnRandomLines) {
  RandomLines random(20240611);
  FormedCodes formed;
  std::size_t mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string line = random.line_of_random_length();
    const std::string expected = literal_strip_codes(line);
    const std::string actual = stripped(line);
    if (actual != expected && ++mismatches <= 5) {
      ADD_FAILURE() << "line \"" << line << "\"\n  expected \"" << expected << "\"\n  actual \""
                    << actual << "\"";
    }
    if (i % 10 == 0) formed.count(line);
  }
  EXPECT_EQ(mismatches, 0u);
  // Without these the comparison would not reach the chains at all.
  EXPECT_GT(formed.kept, 1000u);
  EXPECT_GT(formed.removed, 1000u);
}

// Every code in turn, each "{" followed by `gap` bytes of text; every other "{" opens no code.
std::string with_every_code(std::size_t length, std::size_t gap) {
  static constexpr char kText[] = "abcdef ,.12XY";
  std::mt19937 engine(length + gap);
  std::string line;
  for (std::size_t i = 0; line.size() < length; ++i) {
    line += '{';
    if (i % 2 == 0) {
      line += kCodes[(i / 2) % kCodeCount];
    }
    for (std::size_t j = 0; j < gap; ++j) line += kText[engine() % (sizeof kText - 1)];
  }
  line.resize(length);
  return line;
}

// Random pieces with chains, and every code of the vocabulary somewhere among them.
std::string random_with_every_code(RandomLines& random, std::size_t length) {
  std::string line;
  while (line.size() < length) {
    for (std::string_view code : kCodes) {
      line += "{" + std::string(code) + random.line(length / 1000);
    }
  }
  line.resize(length);
  return line;
}

TEST(StripCodesTest, MatchesTheLiteralPassesOnLongLines) {
  RandomLines random(7);
  struct LongLine {
    const char* what;
    std::string line;
  };
  const LongLine lines[] = {
      {"32,750 bytes, a code or a lone { every few bytes, no chains", with_every_code(32750, 7)},
      {"32,750 bytes of random pieces with chains", random_with_every_code(random, 32750)},
      {"4,000 bytes of random pieces with chains", random_with_every_code(random, 4000)},
      {"8,000 bytes, dense codes, no text between", with_every_code(8000, 0)},
  };
  for (const LongLine& l : lines) {
    SCOPED_TRACE(l.what);
    for (std::string_view code : kCodes) {
      ASSERT_NE(l.line.find("{" + std::string(code)), std::string::npos) << code;
    }
    const std::string actual = stripped(l.line);
    EXPECT_EQ(actual, literal_strip_codes(l.line));
    EXPECT_LT(actual.size(), l.line.size());
    EXPECT_EQ(actual.find('{'), std::string::npos);
  }
}

// The conversion loop strips whole stretches of lines at once; each line
// must come out as the literal passes make it on its own.
TEST(StripCodesTest, AStretchOfLinesComesOutAsItsLinesOneByOne) {
  RandomLines random(31);
  std::mt19937 engine(32);
  for (int stretch = 0; stretch < 4000; ++stretch) {
    std::string text;
    std::string expected;
    const std::size_t lines = 1 + engine() % 40;
    for (std::size_t i = 0; i < lines; ++i) {
      std::string line = random.line_of_random_length();
      if (engine() % 500 == 0) line = random_with_every_code(random, 4000 + engine() % 28750);
      const char* const line_ends[] = {"\r\n", "\r\n", "\r\n", "\r", ""};
      const char* line_end = i + 1 < lines ? line_ends[engine() % 4] : line_ends[engine() % 5];
      text += line + line_end;
      expected += literal_strip_codes(line) + line_end;
    }
    ASSERT_EQ(stripped_apart(text), expected) << "stretch \"" << text << "\"";
  }
}

// Each chain, and a "{" without one, at every place of a text long enough
// for whole blocks of 64 bytes, with the line ending right behind it or not.
TEST(StripCodesTest, ChainsAreStrippedWhereverTheyStand) {
  const std::string patterns[] = {
      "{{CSTM", "{{TMCS", "{C{CSS",  "{T{CSM",    "{{cs",     "{c{CS", "{{CSPB",
      "{{PBCS", "{{CS{",  "{{CS{TM", "{{{CSTMTR", "{C{{CSTM", "{{CSx", "{{CST",
      "{T{CS",  "{{C1",   "{{",      "{",         "{CS",      "{C",    "{T",
  };
  const std::string filler = "a {CS text {PB with {x}{cs codes, then plain words go on. ";
  for (const std::string& pattern : patterns) {
    for (const char* after : {"", "\r\n", "TM more"}) {
      for (std::size_t at = 0; at <= 140; ++at) {
        std::string text = (filler + filler + filler).substr(0, at) + pattern + after;
        text += (filler + filler).substr(0, 150 - at);
        ASSERT_EQ(stripped_apart(text), literal_strip_codes(text)) << "\"" << text << "\"";
        // The same at the very end of the text, where nothing can be read past it.
        text.resize(at + pattern.size());
        ASSERT_EQ(stripped_apart(text), literal_strip_codes(text)) << "\"" << text << "\"";
      }
    }
  }
}

// The "{"s of a text are taken 2,048 bytes at a time, in blocks of 64;
// a "{" is worked out there only when it stands alone or begins a chain of
// two, the rest go to the general path. Each kind of piece, at and around
// the edges of the blocks and of the 2,048 bytes, behind text with or without
// "{"s and before text with them.
TEST(StripCodesTest, PiecesAtTheEdgesOfBlocksAndOfTheirStretches) {
  const std::string chain_over_blocks = std::string(130, '{') + "CSPB";
  std::string rising_chain(40, '{');
  for (std::size_t i = 0; i < 40; ++i) rising_chain += kCodes[i];
  const std::string patterns[] = {
      // A "{" at each distance from the next.
      "{{CS",
      "{x{CS",
      "{xy{CS",
      "{xyz{CS",
      // Chains of two: the inner code goes and forms a code that goes, comes
      // too late, or is none; the inner "{" opens none; one more "{" behind.
      "{{CSTM",
      "{{TMCS",
      "{C{CSS",
      "{T{CSM",
      "{{CSx",
      "{{cs",
      "{c{CS",
      "{{CS{TM",
      "{C{CS{",
      // Pairs that are almost codes.
      "{cs",
      "{Cs",
      "{C ",
      "{C",
      "{1",
      "{ZY",
      "{ZZ",
      "{\r",
      // Longer chains, one over more than two blocks.
      "{{{CSTMTR",
      "{C{{CSTM",
      chain_over_blocks,
      rising_chain,
      // No "{" at all.
      "",
  };
  const std::string with_codes = "a {CS text {PB with {x}{cs codes, then plain words go on. ";
  const std::string plain = "words and more words, with no brace in them at all, on and on. ";
  const std::string crowded = "{{CSTM x{C{CSS y{{TMCS z{{ ";
  std::vector<std::size_t> places;
  for (std::size_t edge : {64, 128, 2048, 4096}) {
    for (std::size_t at = edge - 6; at <= edge + 3; ++at) places.push_back(at);
  }
  for (const std::string* before : {&with_codes, &plain, &crowded}) {
    std::string lead;
    while (lead.size() < 4200) lead += *before;
    std::string behind;
    while (behind.size() < 300) behind += with_codes;
    for (const std::string& pattern : patterns) {
      for (std::size_t at : places) {
        const std::string text = lead.substr(0, at) + pattern + behind;
        ASSERT_EQ(stripped_apart(text), literal_strip_codes(text))
            << "\"" << pattern << "\" behind " << at << " bytes of \"" << *before << "\"";
      }
    }
  }
}

// Where "{"s are many, each block of 64 bytes whose "{"s stand alone or
// begin chains of two is worked out at once, by the bytes that go from it;
// a block with a longer chain is stripped "{" by "{", taking up what the
// block before it took over its edge. Each piece at every place of the
// first three blocks of dense text: a code at each place of a block, over
// an edge, its "{" at bit 62 or 63, a chain of two over an edge, a whole
// block of "{"s, and a longer chain right behind a code or a chain of two.
TEST(StripCodesTest, DenseBlocksComeOutAsTheirLinesWhereverAPieceStands) {
  const std::string patterns[] = {
      "{CS",
      "{RC",
      "{cs",
      "{C",
      "{",
      "{{CSTM",
      "{{TMCS",
      "{C{CSS",
      "{T{CSM",
      "{T{CSx",
      "{{cs",
      "{c{CS",
      "{{CSx",
      "{CS{{{CSTMTR",
      "{T{CSx{{{CSTMTR",
      "{{CSTM{C{{CSTM",
      "{{{CSTMTR",
      "{CS\r\n{",
      std::string(64, '{'),
      std::string(64, '{') + "CS",
  };
  // About four "{"s in each 64 bytes, chains of two among them.
  const std::string dense = "be {CLcopy {FMsection {brtotal {{SNPAbalance {F{TR9note {C{SHS to ";
  std::string lead;
  while (lead.size() < 200) lead += dense;
  std::string behind;
  while (behind.size() < 300) behind += dense;
  for (const std::string& pattern : patterns) {
    for (std::size_t at = 0; at <= 200; ++at) {
      const std::string text = lead.substr(0, at) + pattern + behind;
      ASSERT_EQ(stripped_apart(text), literal_strip_codes(text))
          << "\"" << pattern << "\" behind " << at << " bytes";
    }
  }
}

TEST(StripCodesTest, LinesAreStrippedOneByOneWithTheSameVocabulary) {
  // A "{" at the end of one line and code characters at the start of the next are no code.
  std::string first = "no braces";
  std::string second = "end {";
  std::string third = "CS start";
  std::string fourth = "{CS";
  strip_codes(first);
  strip_codes(second);
  strip_codes(third);
  strip_codes(fourth);
  EXPECT_EQ(first, "no braces");
  EXPECT_EQ(second, "end ");
  EXPECT_EQ(third, "CS start");
  EXPECT_EQ(fourth, "");
}

}  // namespace
}  // namespace decurly
