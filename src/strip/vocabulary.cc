#include "strip/vocabulary.h"

namespace decurly {
namespace {

constexpr bool is_code_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The shape the stripper relies on, checked when decurly is compiled rather
// than when a line is stripped: ten pieces of fourteen codes and one of nine,
// each code two capitals or digits followed by one blank.
constexpr bool pieces_have_their_shape() {
  for (std::size_t piece = 0; piece < kVocabularyPieces.size(); ++piece) {
    const std::string_view text = kVocabularyPieces[piece];
    const std::size_t codes_in_piece = piece + 1 < kVocabularyPieces.size() ? 14 : 9;
    if (text.size() != codes_in_piece * 3) return false;
    for (std::size_t at = 0; at < text.size(); at += 3) {
      if (!is_code_character(text[at]) || !is_code_character(text[at + 1]) || text[at + 2] != ' ') {
        return false;
      }
    }
  }
  return true;
}

constexpr bool codes_are_distinct() {
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    for (std::size_t j = i + 1; j < kCodes.size(); ++j) {
      if (kCodes[i] == kCodes[j]) return false;
    }
  }
  return true;
}

constexpr bool codes_are_two_code_characters() {
  for (std::string_view code : kCodes) {
    if (code.size() != 2 || !is_code_character(code[0]) || !is_code_character(code[1])) {
      return false;
    }
  }
  return true;
}

static_assert(pieces_have_their_shape());
static_assert(kVocabularyText.size() == 447);
static_assert(kVocabularyText.back() == ' ');
static_assert(codes_are_two_code_characters());
static_assert(codes_are_distinct());
static_assert(kCodes.front() == "CS" && kCodes[14] == "C1" && kCodes[93] == "2J" &&
              kCodes.back() == "RC");

constexpr std::array<std::uint8_t, 65536> make_code_pass_table() {
  std::array<std::uint8_t, 65536> table{};
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    const auto first = static_cast<unsigned char>(kCodes[i][0]);
    const auto second = static_cast<unsigned char>(kCodes[i][1]);
    table[first << 8 | second] = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}

}  // namespace

// Built by the compiler, so the vocabulary exists before the first line and
// costs nothing at run time; a lookup is one read.
constinit const std::array<std::uint8_t, 65536> kCodePassTable = make_code_pass_table();

}  // namespace decurly
