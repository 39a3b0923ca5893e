/*
 * Runs tables of before and after texts through the full upper-casing and through the trimming
 * that precedes it in normalise_word.
 */
#include "command/word_normalisation.h"

#include <gtest/gtest.h>

namespace decurly {
namespace {

TEST(UpperCase, ChangesOnlySmallLettersThatHaveACapital) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The length given with "a\0b" keeps the zero byte inside the string, which shows that the
  // change does not stop there.
  const Case cases[] = {
      {"in.txt", "IN.TXT"},
      {"Az09-_/.~", "AZ09-_/.~"},
      {"\x84\x94\x81\x82\xA4\x86\x87", "\x8E\x99\x9A\x90\xA5\x8F\x80"},
      // a acute, i acute and the capitals themselves stay as they are.
      {"\xA0\xA1\x8E\x90", "\xA0\xA1\x8E\x90"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"\x7f\xff{", "\x7f\xff{"},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    upper_case(text);
    EXPECT_EQ(text, c.after);
  }
}

TEST(NormaliseWord, TrimsOnlyBlanksThenUpperCases) {
  struct Case {
    std::string before;
    std::string after;
  };
  // Tabs and inner blanks stay: "\tx\t" changes only its letter.
  const Case cases[] = {
      {"  in.txt  ", "IN.TXT"}, {"/b", "/B"},     {"   ", ""}, {"", ""},
      {"\tx\t", "\tX\t"},       {" a b ", "A B"},
  };
  for (const Case& c : cases) {
    std::string word = c.before;
    normalise_word(word);
    EXPECT_EQ(word, c.after) << '"' << c.before << '"';
  }
}

}  // namespace
}  // namespace decurly
