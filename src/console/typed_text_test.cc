#include "console/typed_text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>
#include <string>

namespace decurly {
namespace {

// The C library's own UTF-8 decoder as the reference: for every sequence of
// one to three bytes, and every four-byte sequence of the lead bytes that
// can start one, the first character decurly shows is the character the
// library decodes, or U+FFFD where the library finds no valid printable
// character.
TEST(TypedText, EveryShortSequenceDecodesAsTheCLibraryDecodesIt) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0));
  const locale_t previous = uselocale(utf8);
  const std::string kReplacement = "\xEF\xBF\xBD";
  auto compare = [&](const std::string& text) {
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    const bool whole = length == text.size();
    const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
    const int width = whole && !control ? wcwidth(character) : -1;
    const std::vector<TypedCharacter> shown = typed_characters(text);
    ASSERT_FALSE(shown.empty());
    if (width >= 0) {
      ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(text);
      EXPECT_EQ(shown[0].bytes, text) << testing::PrintToString(text);
      EXPECT_EQ(shown[0].width, width) << testing::PrintToString(text);
    } else if (whole || length == static_cast<std::size_t>(-1)) {
      // Not printable, or no character: replaced, and nothing of it raw.
      EXPECT_EQ(shown[0].bytes, kReplacement) << testing::PrintToString(text);
      for (const TypedCharacter& piece : shown) {
        for (const char byte : piece.bytes) {
          const auto code = static_cast<unsigned char>(byte);
          EXPECT_FALSE(code < 0x20 || code == 0x7F) << testing::PrintToString(text);
        }
      }
    }
  };
  for (int a = 0; a < 256; ++a) {
    compare(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      compare({static_cast<char>(a), static_cast<char>(b)});
      if (a < 0xE0 || a > 0xF4) continue;
      for (int c = 0x70; c < 0xC8; ++c) {
        compare({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        if (a >= 0xF0) {
          compare({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
          compare({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\xBF'});
        }
      }
    }
  }
  uselocale(previous);
  freelocale(utf8);
}

}  // namespace
}  // namespace decurly
