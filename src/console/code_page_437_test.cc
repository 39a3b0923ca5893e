/*
 * Checks the console form of all 256 byte values, with UTF-8 and without. A strict decoder turns
 * each UTF-8 result into a code point, so that the tests can compare ranges and find repeats,
 * while a table pins selected glyphs.
 */
#include "console/code_page_437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace decurly {
namespace {

// Decodes one UTF-8 character; -1 when `text` is not exactly one.
long single_code_point(std::string_view text) {
  if (text.empty()) return -1;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte's high bits give the length; a continuation byte or a four-byte lead gives 0 and
  // is refused.
  const std::size_t size = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
  if (size == 0 || text.size() != size) return -1;
  long code_point = size == 1 ? lead : size == 2 ? (lead & 0x1F) : (lead & 0x0F);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next >> 6) != 0x2) return -1;
    // Each continuation byte adds six bits: E2 98 BA goes from 2 to 98h to 263Ah, the smiley.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Indexed by size, this refuses overlong forms: C1 81 decodes to 41h, below the 80h that two
  // bytes must reach.
  const long smallest[] = {0, 0, 0x80, 0x800};
  return code_point < smallest[size] ? -1 : code_point;
}

TEST(CodePage437, KnownGlyphs) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  } const cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"},      {0x08, "◘"}, {0x09, "○"},
      {0x0A, "◙"}, {0x0D, "♪"}, {0x1A, "→"}, {0x1B, "←"},      {0x1F, "▼"}, {0x20, " "},
      {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},      {0x81, "ü"}, {0x9E, "₧"},
      {0xA9, "⌐"}, {0xB0, "░"}, {0xC9, "╔"}, {0xDB, "█"},      {0xE1, "ß"}, {0xE6, "µ"},
      {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00a0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_character(c.byte, true), c.glyph) << "byte " << int(c.byte);
  }
}

TEST(CodePage437, EveryByteIsOnePrintableCharacterAndOnlyTheBlankRepeats) {
  std::set<long> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const long code_point =
        single_code_point(shown_character(static_cast<unsigned char>(byte), true));
    // The decoder's -1 fails here too, as does a control code below 20h.
    ASSERT_GE(code_point, 0x20) << "byte " << byte << " is not one printable UTF-8 character";
    EXPECT_FALSE(code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0))
        << "byte " << byte;
    const bool printable_ascii = byte >= 0x20 && byte < 0x7F;
    if (printable_ascii) {
      EXPECT_EQ(code_point, byte);
    } else if (byte != 0) {
      EXPECT_GT(code_point, 0x7F) << "byte " << byte;
    }
    // Byte 0 shows the same blank as 20h, so it stays out of the set; FFh does not clash, being
    // the no-break space A0h.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(code_point).second) << "byte " << byte << " repeats a glyph";
    }
  }
}

TEST(CodePage437, WithoutUtf8PrintableAsciiAndQuestionMarks) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool printable = byte >= 0x20 && byte <= 0x7E;
    const std::string expected = printable ? std::string(1, static_cast<char>(byte)) : "?";
    EXPECT_EQ(shown_character(static_cast<unsigned char>(byte), false), expected)
        << "byte " << byte;
  }
}

}  // namespace
}  // namespace decurly
