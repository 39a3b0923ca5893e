/*
 * Checks the words and bounds that a split leaves behind, for fresh lists and for one used again,
 * and the failure for an index outside the bounds.
 */
#include "command/word_splitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/failure.h"

namespace decurly {
namespace {

// Walks from the list's own lower bound, so the single empty word at index 0 is collected too.
std::vector<std::string> words_of(const WordList& list) {
  std::vector<std::string> words;
  for (int i = list.lower_bound(); i <= list.upper_bound(); ++i) words.push_back(list.word(i));
  return words;
}

struct SplitCase {
  const char* text;
  const char* delimiters;
  int lower_bound;
  int upper_bound;
  std::vector<std::string> words;
};

TEST(WordSplitter, CutsAtEveryDelimiterCharacter) {
  // With n delimiters there are n + 1 words, empty ones included: two blanks alone give three
  // empty words. Repeating a character in the set changes nothing, and with an empty set no
  // character can cut.
  const SplitCase cases[] = {
      {"IN.TXT OUT.TXT", " ", 1, 2, {"IN.TXT", "OUT.TXT"}},
      {"IN.TXT OUT.TXT /B", " ", 1, 3, {"IN.TXT", "OUT.TXT", "/B"}},
      {"IN.TXT  OUT.TXT", " ", 1, 3, {"IN.TXT", "", "OUT.TXT"}},
      {"IN.TXT OUT.TXT ", " ", 1, 3, {"IN.TXT", "OUT.TXT", ""}},
      {" IN.TXT", " ", 1, 2, {"", "IN.TXT"}},
      {"  ", " ", 1, 3, {"", "", ""}},
      {"IN.TXT", " ", 0, 0, {""}},
      {"", " ", 0, 0, {""}},
      {"IN.TXT\tOUT.TXT", " ", 0, 0, {""}},
      {"A,B C", " ,", 1, 3, {"A", "B", "C"}},
      {"A B", "  ", 1, 2, {"A", "B"}},
      {"A B", "", 0, 0, {""}},
  };
  for (const SplitCase& c : cases) {
    WordList list;
    split_words(c.text, c.delimiters, list);
    EXPECT_EQ(list.lower_bound(), c.lower_bound) << '"' << c.text << '"';
    EXPECT_EQ(list.upper_bound(), c.upper_bound) << '"' << c.text << '"';
    EXPECT_EQ(words_of(list), c.words) << '"' << c.text << '"';
  }
}

// The second split is shorter, so words left from the first would show up after "Y".
TEST(WordSplitter, ASplitReplacesEveryEarlierWord) {
  WordList list;
  split_words("A B C D E", " ", list);
  split_words("X Y", " ", list);
  EXPECT_EQ(words_of(list), (std::vector<std::string>{"X", "Y"}));
  split_words("ALONE", " ", list);
  EXPECT_EQ(list.upper_bound(), 0);
  EXPECT_EQ(list.word(0), "");
}

TEST(WordSplitter, AWordOutsideTheBoundsFailsWithErrorNine) {
  WordList list;
  split_words("A B", " ", list);
  // The bounds are 1 to 2 here, so 0 and 3 are the nearest indexes outside.
  for (int index : {0, 3, -1}) {
    try {
      list.word(index);
      ADD_FAILURE() << "index " << index << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error_number, error::kIndexOutOfBounds);
    }
  }
}

}  // namespace
}  // namespace decurly
