/*
 * Checks how arguments become a tail, and how a tail becomes names and a batch flag or is refused.
 * Tables of cases drive the first two tests; the last reads one tail under both case rules and
 * compares the shown names.
 */
#include "command/command_words.h"

#include <gtest/gtest.h>

#include <vector>

namespace decurly {
namespace {

TEST(CommandTail, JoinsTheArgumentsWithSingleBlanks) {
  struct Case {
    std::vector<const char*> arguments;
    std::string tail;
  };
  // Inner blanks and empty arguments survive the joining: "a", "" and "b" give two blanks in a
  // row. Only blanks at the front are removed, so the one after "out.txt" stays.
  const Case cases[] = {
      {{}, ""},
      {{"in.txt", "out.txt"}, "in.txt out.txt"},
      {{"in.txt  out.txt"}, "in.txt  out.txt"},
      {{"  in.txt", "out.txt "}, "in.txt out.txt "},
      {{"", "out.txt"}, "out.txt"},
      {{"a", "", "b"}, "a  b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(form_command_tail(c.arguments), c.tail);
  }
}

TEST(CommandWords, AcceptsTailsWithOneOrTwoBlanks) {
  struct Case {
    const char* tail;
    bool usage;
    std::string infile, outfile, infile_as_typed, outfile_as_typed;
    bool batch;
  };
  // The number of blanks decides, not the number of visible words: "a b  " has three and is
  // refused, while "in.txt  out.txt" has two and gives an empty Outfile, with "out.txt" as a third
  // word that is not the switch.
  const Case cases[] = {
      {"", true, "", "", "", "", false},
      {"in.txt", true, "", "", "", "", false},
      {"a b c d", true, "", "", "", "", false},
      {"a b c ", true, "", "", "", "", false},
      {"a b  ", true, "", "", "", "", false},
      {"in.txt\tout.txt", true, "", "", "", "", false},
      {"in.txt out.txt", false, "IN.TXT", "OUT.TXT", "in.txt", "out.txt", false},
      {"in.txt out.txt /b", false, "IN.TXT", "OUT.TXT", "in.txt", "out.txt", true},
      {"In.Txt Out.txt /B", false, "IN.TXT", "OUT.TXT", "In.Txt", "Out.txt", true},
      {"in.txt out.txt ", false, "IN.TXT", "OUT.TXT", "in.txt", "out.txt", false},
      {"in.txt out.txt /BATCH", false, "IN.TXT", "OUT.TXT", "in.txt", "out.txt", false},
      {"in.txt out.txt B", false, "IN.TXT", "OUT.TXT", "in.txt", "out.txt", false},
      {"in.txt  out.txt", false, "IN.TXT", "", "in.txt", "", false},
      // The batch switch as the first or second word is never a name.
      {"in.txt /B out.txt", true, "", "", "", "", false},
      {"/b in.txt out.txt", true, "", "", "", "", false},
      {"in.txt /b", true, "", "", "", "", false},
      {"in.txt /B ", true, "", "", "", "", false},
      {"in.txt /BATCH", false, "IN.TXT", "/BATCH", "in.txt", "/BATCH", false},
      {"in.txt  /B", false, "IN.TXT", "", "in.txt", "", true},
      // "-" is a standard stream, shown in words; "./-" is a file.
      {"- - /B", false, "(standard input)", "(standard output)", "-", "-", true},
      {"./- --", false, "./-", "--", "./-", "--", false},
  };
  for (const Case& c : cases) {
    std::optional<CommandWords> words = take_command_words(c.tail);
    ASSERT_EQ(!words, c.usage) << '"' << c.tail << '"';
    // A refused tail has no words to compare, so the remaining fields of its case are unused.
    if (!words) continue;
    EXPECT_EQ(words->infile, c.infile) << c.tail;
    EXPECT_EQ(words->outfile, c.outfile) << c.tail;
    EXPECT_EQ(words->infile_as_typed, c.infile_as_typed) << c.tail;
    EXPECT_EQ(words->outfile_as_typed, c.outfile_as_typed) << c.tail;
    EXPECT_EQ(words->batch, c.batch) << c.tail;
  }
}

TEST(CommandWords, ShownNamesUpperCaseOnlyAsciiLettersWhereNamesAreUtf8) {
  // "\x84" is a diaeresis in code page 437, and the last byte of U+0104
  // ("\xc4\x84") in UTF-8.
  const std::string tail =
      "caf\xc3\xa9\x84.txt \xc4\x84"
      "b.txt";
  // The byte 0x84 stays in both names, and the letters around it still become capitals.
  std::optional<CommandWords> ascii = take_command_words(tail, NameCase::kAsciiOnly);
  ASSERT_TRUE(ascii);
  EXPECT_EQ(ascii->infile, "CAF\xc3\xa9\x84.TXT");
  EXPECT_EQ(ascii->outfile,
            "\xc4\x84"
            "B.TXT");
  // Here 0x84 becomes 0x8E wherever it stands, so the second name no longer begins with U+0104.
  std::optional<CommandWords> code_page = take_command_words(tail, NameCase::kCodePage437);
  ASSERT_TRUE(code_page);
  EXPECT_EQ(code_page->infile, "CAF\xc3\xa9\x8e.TXT");
  EXPECT_EQ(code_page->outfile,
            "\xc4\x8e"
            "B.TXT");
  // The case rule touches the shown names only, not the ones that are opened.
  EXPECT_EQ(ascii->infile_as_typed, code_page->infile_as_typed);
}

}  // namespace
}  // namespace decurly
