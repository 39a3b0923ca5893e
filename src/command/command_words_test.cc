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
  };
  for (const Case& c : cases) {
    std::optional<CommandWords> words = take_command_words(c.tail);
    ASSERT_EQ(!words, c.usage) << '"' << c.tail << '"';
    if (!words) continue;
    EXPECT_EQ(words->infile, c.infile) << c.tail;
    EXPECT_EQ(words->outfile, c.outfile) << c.tail;
    EXPECT_EQ(words->infile_as_typed, c.infile_as_typed) << c.tail;
    EXPECT_EQ(words->outfile_as_typed, c.outfile_as_typed) << c.tail;
    EXPECT_EQ(words->batch, c.batch) << c.tail;
  }
}

}  // namespace
}  // namespace decurly
