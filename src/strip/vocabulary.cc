/*
 * Checks the vocabulary while compiling and builds from it the three lookup tables that the
 * header's inline functions read. The assertions come first because the table builders index both
 * characters of a code and rely on the codes being distinct. One table numbers single bytes, the
 * second turns two such numbers into a pass, and the third holds one bit for each pair of raw
 * bytes.
 */
#include "strip/vocabulary.h"

namespace decurly {
namespace {

constexpr bool is_code_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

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

constexpr std::array<std::uint8_t, 256> number_code_characters() {
  std::array<std::uint8_t, 256> numbers{};
  numbers.fill(kNotACodeCharacter);
  for (unsigned char c = 'A'; c <= 'Z'; ++c) numbers[c] = static_cast<std::uint8_t>(c - 'A');
  for (unsigned char c = '0'; c <= '9'; ++c) numbers[c] = static_cast<std::uint8_t>(26 + c - '0');
  return numbers;
}

// The pass table is filled during compilation, which can read an array only if it is constexpr;
// the exported constinit array below would not do.
constexpr std::array<std::uint8_t, 256> kNumbers = number_code_characters();

// Zero means no code, so place i is stored as i + 1; the highest, 149, still fits a byte. "CS" has
// the numbers 2 and 18 and puts pass 1 at 2 * 37 + 18 = 92. Row and column 36, shared by the bytes
// that are no code characters, stay zero.
constexpr std::array<std::uint8_t, 37 * 37> make_code_pair_passes() {
  std::array<std::uint8_t, 37 * 37> passes{};
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    const std::uint8_t first = kNumbers[static_cast<unsigned char>(kCodes[i][0])];
    const std::uint8_t second = kNumbers[static_cast<unsigned char>(kCodes[i][1])];
    passes[std::size_t{first} * 37 + second] = static_cast<std::uint8_t>(i + 1);
  }
  return passes;
}

constexpr std::array<std::uint64_t, 1024> make_code_pair_bits() {
  std::array<std::uint64_t, 1024> bits{};
  for (std::string_view code : kCodes) {
    // The second byte is the high one, as is_code_pair expects: "CS" gives 0x53 * 256 + 0x43 =
    // 21315, which is bit 3 of word 333.
    const unsigned pair =
        unsigned{static_cast<unsigned char>(code[1])} << 8 | static_cast<unsigned char>(code[0]);
    bits[pair >> 6] |= std::uint64_t{1} << (pair & 63);
  }
  return bits;
}

}  // namespace

// Built by the compiler, so the vocabulary exists before the first line and
// costs nothing at run time.
constinit const std::array<std::uint8_t, 256> kCodeCharacterNumbers = kNumbers;
constinit const std::array<std::uint8_t, 37 * 37> kCodePairPasses = make_code_pair_passes();
constinit const std::array<std::uint64_t, 1024> kCodePairBits = make_code_pair_bits();

}  // namespace decurly
