/*
 * Changes bytes in place, one at a time, so a text keeps its length under either upper-casing and
 * neither depends on the locale.
 */
#include "command/word_normalisation.h"

namespace decurly {

namespace {

unsigned char upper_case_of(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case 0x84:
      return 0x8E;  // a diaeresis
    case 0x94:
      return 0x99;  // o diaeresis
    case 0x81:
      return 0x9A;  // u diaeresis
    case 0x82:
      return 0x90;  // e acute
    case 0xA4:
      return 0xA5;  // n tilde
    case 0x86:
      return 0x8F;  // a ring
    case 0x87:
      return 0x80;  // c cedilla
    // Accented small letters without a case here, such as 0xA0, pass through unchanged.
    default:
      return c;
  }
}

}  // namespace

void upper_case(std::string& text) {
  for (char& c : text) c = static_cast<char>(upper_case_of(static_cast<unsigned char>(c)));
}

void upper_case_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void trim_blanks(std::string& word) {
  // For a word of blanks alone npos + 1 wraps to 0, so this erase empties it and the next has
  // nothing to remove.
  word.erase(word.find_last_not_of(' ') + 1);
  word.erase(0, word.find_first_not_of(' '));
}

void normalise_word(std::string& word) {
  trim_blanks(word);
  upper_case(word);
}

}  // namespace decurly
