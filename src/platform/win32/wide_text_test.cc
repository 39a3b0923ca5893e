/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, with valid text and with
 * broken sequences.
 */
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

namespace decurly {
namespace {

TEST(WideText, NamesGoBothWaysUnchanged) {
  for (const char* text : {"", "in.txt",
                           "C:\\Dokumente\\\xC3\xBC"
                           "bersicht.txt",
                           "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xF0\x9F\x98\x80 emoji"}) {
    EXPECT_EQ(utf8_from_wide(wide_from_utf8(text)), text);
  }
  EXPECT_EQ(wide_from_utf8("\xC3\xBC"), L"\u00FC");
  // Outside the Basic Multilingual Plane: four bytes become two wide units, 0xD83D and 0xDE00.
  EXPECT_EQ(wide_from_utf8("\xF0\x9F\x98\x80"), L"\U0001F600");
}

TEST(WideText, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(wide_from_utf8("a\xFF"
                           "b"),
            L"a\uFFFDb");
  // A high half followed by "b" has no partner, so it alone is replaced and the "b" stays.
  EXPECT_EQ(utf8_from_wide(std::wstring(L"a") + wchar_t{0xD800} + L"b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace decurly
