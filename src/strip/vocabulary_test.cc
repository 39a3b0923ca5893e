/*
 * Checks the vocabulary at run time against values written out by hand or found in a slower,
 * simpler way. The joined text comes first, then its split into codes, then the two lookups that
 * the tables answer.
 */
#include "strip/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/literal_stripper.h"

namespace decurly {
namespace {

bool is_code_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

TEST(VocabularyTest, PiecesJoinIntoTheVocabularyText) {
  std::string joined;
  for (std::size_t i = 0; i < kVocabularyPieces.size(); ++i) {
    EXPECT_EQ(kVocabularyPieces[i].size(), i < 10 ? 42u : 27u) << "piece " << i + 1;
    joined += kVocabularyPieces[i];
  }
  EXPECT_EQ(kVocabularyText, joined);
  EXPECT_EQ(kVocabularyText.size(), 447u);
  EXPECT_EQ(kVocabularyPieces[0], "CS PB NS FN LN SL DT TM TR TE TL RP RR CT ");
  EXPECT_EQ(kVocabularyText.back(), ' ');
  // Two blanks in a row would cut out an empty word between them and shift the pass of each code
  // after it.
  EXPECT_EQ(kVocabularyText.find("  "), std::string_view::npos);
}

TEST(VocabularyTest, SplittingAtBlanksGivesTheCodesAndAnEmptyLastWord) {
  const std::vector<std::string> words = testing::split_vocabulary_at_blanks();
  // Each of the 149 codes ends in a blank, so cutting at the blanks leaves 150 words, the last one
  // empty.
  ASSERT_EQ(words.size(), 150u);
  EXPECT_EQ(words.back(), "");
  for (std::size_t i = 0; i < kCodeCount; ++i) EXPECT_EQ(words[i], kCodes[i]) << "entry " << i + 1;
}

TEST(VocabularyTest, CodesAreDistinctPairsOfCapitalsAndDigitsInTableOrder) {
  EXPECT_EQ(kCodes.front(), "CS");
  EXPECT_EQ(kCodes.back(), "RC");
  // The first code of each table row, by entry number.
  const std::pair<std::size_t, std::string_view> row_starts[] = {
      {1, "CS"},  {15, "C1"}, {29, "TY"},  {43, "CC"},  {57, "MS"},  {71, "BP"},
      {85, "GR"}, {99, "EM"}, {113, "AN"}, {127, "CM"}, {141, "MR"},
  };
  // Entries count from 1 and kCodes from 0, and row starts lie 14 apart: entry 15 is kCodes[14],
  // "C1".
  for (const auto& [entry, code] : row_starts) EXPECT_EQ(kCodes[entry - 1], code);
  EXPECT_EQ(kCodes[94 - 1], "2J");

  std::set<std::string_view> distinct(kCodes.begin(), kCodes.end());
  EXPECT_EQ(distinct.size(), kCodeCount);
  for (std::string_view code : kCodes) {
    ASSERT_EQ(code.size(), 2u);
    EXPECT_TRUE(is_code_character(code[0]) && is_code_character(code[1])) << code;
  }
}

TEST(VocabularyTest, CodePassAndIsCodeAnswerEveryPairOfBytes) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char pair[] = {static_cast<char>(first), static_cast<char>(second)};
      std::uint8_t expected = 0;
      // The expected pass comes from a plain search of kCodes, without the tables under test. All
      // 65,536 pairs are tried, so bytes of 128 and above are covered too.
      for (std::size_t i = 0; i < kCodeCount; ++i) {
        if (kCodes[i] == std::string_view(pair, 2)) expected = static_cast<std::uint8_t>(i + 1);
      }
      ASSERT_EQ(code_pass(first, second), expected) << "bytes " << first << " " << second;
      ASSERT_EQ(is_code(first, second), expected != 0) << "bytes " << first << " " << second;
    }
  }
  EXPECT_EQ(code_pass('C', 'S'), 1);
  EXPECT_EQ(code_pass('R', 'C'), 149);
  EXPECT_EQ(code_pass('c', 's'), 0);
}

}  // namespace
}  // namespace decurly
