/*
 * Cuts typed text into pieces a terminal can show. typed_characters takes one character at a time
 * off the front, has decode check it and character_columns measure it, and puts the replacement
 * character in place of what fails either. The pieces are views, so the caller's text must outlive
 * those that point into it.
 */
#include "console/typed_text.h"

#include <cstddef>

#include "platform/terminal.h"

namespace decurly {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;  ///< 0: the byte at the start is no valid sequence
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded decode(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  // Narrowed where the lead alone does not decide: after E0 a second byte below A0 would be
  // overlong, after ED one above 9F a surrogate.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return {};
  // Each continuation byte adds six bits: in hex, E2 82 AC goes from 2 to 82 to 20AC.
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) return {};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, length};
}

bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

}  // namespace

std::vector<TypedCharacter> typed_characters(std::string_view text) {
  std::vector<TypedCharacter> characters;
  characters.reserve(text.size());
  while (!text.empty()) {
    const Decoded decoded = decode(text);
    // An invalid sequence gives up only its first byte, so the loop moves on and the rest is read
    // afresh: E2 82 61 yields two replacements, then an a.
    const std::size_t length = decoded.length == 0 ? 1 : decoded.length;
    const int width = decoded.length == 0 || is_control(decoded.code_point)
                          ? -1
                          : character_columns(decoded.code_point);
    if (width < 0) {
      characters.push_back({kReplacement, 1});
    } else {
      characters.push_back({text.substr(0, length), width});
    }
    text.remove_prefix(length);
  }
  return characters;
}

}  // namespace decurly
