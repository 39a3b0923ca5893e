#pragma once

#include <cstddef>
#include <string_view>

namespace decurly {

/// How lines look on a screen `width` columns wide, each written from
/// column 1 as a text piece followed by a line end.
struct ScreenShape {
  std::size_t width;            ///< at least 1
  bool utf8;                    ///< bytes as in `shown_character`
  std::string_view line_break;  ///< what a wrap or a line end sends

  /// The same bytes shown for the same lines.
  friend bool operator==(const ScreenShape&, const ScreenShape&) = default;
};

/// The most bytes `show_lines_from_column_1` writes for `count` bytes of lines,
/// the room it may use beyond them included.
std::size_t shown_bytes_at_most(std::size_t count, const ScreenShape& shape);

/// Writes at `out` the bytes that show `lines` from column 1 with no wrap
/// pending, as `Console::write_text_piece_unchecked` and
/// `Console::end_the_line` show them one line after the other: each byte as
/// its character, a line break after every `width` of them (the wrap that a
/// character or the line end brings out) and one at each line end. A line
/// ends at a CR, which takes the byte after it along (the LF of its CR LF);
/// a last line without a CR is ended too, so that the cursor is back in
/// column 1. `out` must have room for `shown_bytes_at_most(lines.size(),
/// shape)`. Returns where the bytes written end.
char* show_lines_from_column_1(std::string_view lines, const ScreenShape& shape, char* out);

}  // namespace decurly
