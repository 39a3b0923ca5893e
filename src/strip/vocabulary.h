#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace decurly {

/// The number of codes; a code's pass number is its place in the vocabulary, 1 to 149.
inline constexpr std::size_t kCodeCount = 149;

/// The vocabulary text is kept as these eleven pieces, joined in this order.
/// Every code is followed by exactly one blank, the last one included.
inline constexpr std::array<std::string_view, 11> kVocabularyPieces = {
    "CS PB NS FN LN SL DT TM TR TE TL RP RR CT ",
    "C1 C2 C3 C4 C0 DD BD DB UB DL UL FI VY VN ",
    "TY TN BN ND FS LS CN C5 C6 C7 C8 C9 CA CB ",
    "CC CD CE CF G0 G1 G2 G3 G4 G5 G6 G7 SN SO ",
    "MS CR LT SD TD HB DC ZV LD TO TC MA MN ML ",
    "BP BB CL FB FK FM DR PW UM PR UC LF NL TK ",
    "GR HL RB NB NU AE IC RG NF 2J RI AM EF NM ",
    "EM TU LC F3 F4 F6 F7 F9 D1 FR BR ID PA SP ",
    "AN TF BC CP ZZ MH EX LM MT SM MB SS CO MF ",
    "CM ZU ER Z1 BM DN DE FH HC TS RV SF DF UA ",
    "MR MU NR NO SH EH IV NC RC ",
};

/// The length of the joined vocabulary text: 149 codes of two characters, each with its blank.
inline constexpr std::size_t kVocabularyTextLength = 447;

namespace vocabulary_detail {

constexpr std::array<char, kVocabularyTextLength> join_pieces() {
  std::array<char, kVocabularyTextLength> text{};
  std::size_t at = 0;
  for (std::string_view piece : kVocabularyPieces) {
    for (char c : piece) {
      text[at++] = c;  // out of bounds here means the pieces are too long: a compile error
    }
  }
  return text;
}

inline constexpr std::array<char, kVocabularyTextLength> kJoinedText = join_pieces();

}  // namespace vocabulary_detail

/// The eleven pieces joined: "CS PB NS ... NC RC ", 447 characters.
inline constexpr std::string_view kVocabularyText{vocabulary_detail::kJoinedText.data(),
                                                  vocabulary_detail::kJoinedText.size()};

namespace vocabulary_detail {

/// Cuts the vocabulary text at its blanks. The text ends with a blank, so
/// the word after the last blank is empty and is not a code.
constexpr std::array<std::string_view, kCodeCount> split_codes() {
  std::array<std::string_view, kCodeCount> codes{};
  std::size_t count = 0;
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < kVocabularyText.size(); ++i) {
    if (kVocabularyText[i] == ' ') {
      codes[count++] = kVocabularyText.substr(word_start, i - word_start);
      word_start = i + 1;
    }
  }
  return codes;
}

}  // namespace vocabulary_detail

/// The 149 codes in vocabulary order, "CS" first and "RC" last. kCodes[i]
/// is removed in pass i + 1.
inline constexpr std::array<std::string_view, kCodeCount> kCodes = vocabulary_detail::split_codes();

/// The code characters A to Z and 0 to 9 are numbered 0 to 35; every other
/// byte is number kNotACodeCharacter.
inline constexpr std::uint8_t kNotACodeCharacter = 36;
extern const std::array<std::uint8_t, 256> kCodeCharacterNumbers;

/// Pass numbers of every pair of code character numbers, indexed by
/// first * 37 + second; 0 for a pair that is no code.
extern const std::array<std::uint8_t, 37 * 37> kCodePairPasses;

/// One bit for every pair of bytes, bit `second` * 256 + `first`, set for
/// the codes: the two bytes read as one little-endian 16-bit number.
extern const std::array<std::uint64_t, 1024> kCodePairBits;

/// Whether the pair of bytes `pair`, the second times 256 plus the first,
/// is a code. Cheaper than its pass: one look in an 8 KiB table, for the
/// "{"s whose pass makes no difference.
inline bool is_code_pair(unsigned pair) { return (kCodePairBits[pair >> 6] >> (pair & 63)) & 1; }

/// Whether `first` `second` is a code.
inline bool is_code(unsigned char first, unsigned char second) {
  // Two neighbouring bytes of a text, put together in this order, are read
  // in one load.
  return is_code_pair(unsigned{second} << 8 | first);
}

/// Whether the two bytes at `bytes` are a code, read in one load for sure.
inline bool is_code_at(const char* bytes) {
  std::uint16_t pair;
  std::memcpy(&pair, bytes, sizeof pair);
  if constexpr (std::endian::native == std::endian::big) {
    pair = static_cast<std::uint16_t>(pair >> 8 | pair << 8);
  }
  return is_code_pair(pair);
}

/// The pass that removes the code `first` `second`: 1 to 149, or 0 when the
/// two bytes are no code (small letters, a "{", anything not in the vocabulary).
inline std::uint8_t code_pass(unsigned char first, unsigned char second) {
  // Two small tables rather than one of all 65,536 pairs: they stay in the
  // fastest cache while the text streams past.
  return kCodePairPasses[std::size_t{kCodeCharacterNumbers[first]} * 37 +
                         kCodeCharacterNumbers[second]];
}

}  // namespace decurly
