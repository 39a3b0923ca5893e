/*
 * Compares character_columns with a table of expected widths: 1 for ordinary characters, 0 for a
 * combining mark, 2 for wide ones and -1 for control characters and a surrogate.
 */
#include <gtest/gtest.h>

#include "platform/terminal.h"

namespace decurly {
namespace {

TEST(CharacterColumns, AsAConsoleShowsThem) {
  struct Case {
    char32_t code_point;
    int columns;
  };
  const Case cases[] = {
      {U'a', 1},      {U'~', 1},       {U'\u00E4', 1},         {U'\u2554', 1},  // a box corner of
                                                                                // code page 437
      {U'\u0301', 0},                                                           // a combining acute
      {U'\u65E5', 2}, {U'\uAC00', 2},  {U'\uFF21', 2},         {U'\U0001F600', 2}, {U'\x07', -1},
      {U'\x7F', -1},  {U'\u0085', -1}, {char32_t{0xD800}, -1},
  };
  for (const Case& c : cases) {
    // The cast prints the code point as a number, since C++20 streams take no char32_t.
    EXPECT_EQ(character_columns(c.code_point), c.columns) << static_cast<unsigned>(c.code_point);
  }
}

}  // namespace
}  // namespace decurly
