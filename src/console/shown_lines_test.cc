/*
 * Checks show_lines_from_column_1 against expected text: a table of edge cases first, then runs of
 * many lengths and widths compared with a byte-by-byte model, and last the bound given by
 * shown_bytes_at_most. The first two tests go through a helper that sizes its buffer by that
 * bound, so they rely on what the last one measures.
 */
#include "console/shown_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decurly {
namespace {

std::string shown(std::string_view lines, std::size_t width, bool utf8,
                  std::string_view line_break = "\n") {
  const ScreenShape shape{.width = width, .utf8 = utf8, .line_break = line_break};
  std::vector<char> out(shown_bytes_at_most(lines.size(), shape));
  char* const end = show_lines_from_column_1(lines, shape, out.data());
  return std::string(out.data(), end);
}

// Filling the width brings a wrap and the line end sends its own break, so abcd on four columns
// gives two breaks in a row. Inputs with a zero byte carry their length, since the literal would
// otherwise end there.
TEST(ShownLines, EachLineFromColumnOneWithItsWrapsAndItsEnd) {
  struct Case {
    const char* what;
    std::string lines;
    std::size_t width;
    bool utf8;
    std::string shown;
  } const cases[] = {
      {"an empty line", "\r\n", 4, false, "\n"},
      {"short lines", "ab\r\ncd\r\n", 4, false, "ab\ncd\n"},
      {"exactly the width: its wrap, then the line end", "abcd\r\n", 4, false, "abcd\n\n"},
      {"one more than the width", "abcde\r\n", 4, false, "abcd\ne\n"},
      {"twice the width", "abcdefgh\r\nx\r\n", 4, false, "abcd\nefgh\n\nx\n"},
      {"a width of one", "ab\r\n\r\n", 1, false, "a\nb\n\n\n"},
      {"without UTF-8 only printable ASCII", std::string("a\x01\x7f\x80\xff\0b\r\n", 8), 80, false,
       "a?????b\n"},
      {"with UTF-8 every byte a glyph", std::string("\x01\x1b\x7f\x81\xff\0\n\r\n", 9), 80, true,
       "☺←⌂ü\u00a0 ◙\n"},
      {"glyphs count one column each", "\x81\x82\x83\x84\x85\r\n", 4, true, "üéâä\nà\n"},
      {"a lone LF belongs to the line", "a\nb\r\n", 80, false, "a?b\n"},
      {"the byte after a CR goes with it", "a\rXb\r\n", 80, false, "a\nb\n"},
      {"a last CR alone", "a\r", 80, false, "a\n"},
      {"a CR takes a CR after it along", "a\r\rb\r\n", 80, false, "a\nb\n"},
      {"a last line without a CR", "a\r\nbc", 80, false, "a\nbc\n"},
      {"... that fills the width", "a\r\nbc", 2, false, "a\nbc\n\n"},
      {"... with a glyph last", "a\r\nb\x01", 2, false, "a\nb?\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(c.lines, c.width, c.utf8), c.shown) << c.what;
  }
  EXPECT_EQ(shown("abcde\r\n", 4, false, "\r\n"), "abcd\r\ne\r\n") << "a terminal's CR LF";
}

// Runs of printable text go sixteen bytes at a time, up to the end of the
// screen line or of the lines: every length and width about sixteen, and
// a byte that is not printable at every place, show as byte by byte.
TEST(ShownLines, RunsOfEveryLengthWrapAtEveryWidth) {
  for (std::size_t width = 1; width <= 40; ++width) {
    for (std::size_t length = 0; length <= 70; ++length) {
      // When `odd` reaches `length`, as 14 does for a length of 14, no byte is replaced and the
      // run stays whole.
      for (std::size_t odd = 0; odd <= length; odd += 7) {
        std::string line(length, 'x');
        if (odd < length) line[odd] = '\x02';
        std::string expected;
        for (std::size_t i = 0; i < length; ++i) {
          expected += i == odd ? '?' : 'x';
          // The last character brings a wrap too when it fills the row: length 32 on width 16
          // gives two wraps, then the line end.
          if ((i + 1) % width == 0) expected += '\n';
        }
        expected += '\n';
        // The second copy shows that the room in the row starts afresh after a line end.
        const std::string lines = line + "\r\n" + line + "\r\n";
        ASSERT_EQ(shown(lines, width, false), expected + expected)
            << "width " << width << ", length " << length << ", odd byte at " << odd;
      }
    }
  }
}

TEST(ShownLines, TheRoomAskedForIsNeverExceeded) {
  // The most a byte can take: a three-byte glyph and a wrap, on a width of one.
  const std::string lines = std::string(100, '\xdb') + "\r\n" + std::string(3, '\x01') + "\r\n";
  const ScreenShape shape{.width = 1, .utf8 = true, .line_break = "\r\n"};
  // The bound is (107 + 1) * (3 + 2) + 16 = 556 bytes; the 64 marked bytes behind it reveal a
  // write past it.
  std::vector<char> out(shown_bytes_at_most(lines.size(), shape) + 64, '#');
  const char* end = show_lines_from_column_1(lines, shape, out.data());
  // 103 glyphs of three bytes, each with a two-byte wrap, and two line ends make 519 bytes.
  EXPECT_EQ(static_cast<std::size_t>(end - out.data()), 103 * 5 + 2 * 2);
  for (std::size_t i = shown_bytes_at_most(lines.size(), shape); i < out.size(); ++i) {
    ASSERT_EQ(out[i], '#') << "written beyond the room, at " << i;
  }
}

}  // namespace
}  // namespace decurly
