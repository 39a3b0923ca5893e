// The lines of a file shown on "SCRN:" many at a time, on any bytes, at any
// width, from any column, in every kind of console: the same bytes as a
// text piece and a line end for each line, one after the other; and the
// same again from what was made of them ahead of time, as a stripper
// thread makes them, in the console's shape or in a shape that no longer
// holds.
//
// The input: a byte for the width (1 to 64 in its low six bits; its top
// bit: made ahead for one column more), a byte of settings (UTF-8,
// terminal, colour, and in its top five bits the length of a piece written
// first, so the first line can start anywhere), then the lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/shown_lines.h"
#include "support/recording_device.h"

namespace {

using decurly::Console;
using decurly::ConsoleTraits;

void show_piece_by_piece(Console& console, std::string_view lines) {
  // Up to each CR, which takes the byte after it along.
  while (!lines.empty()) {
    const std::size_t line_end = std::min(lines.find('\r'), lines.size());
    console.write_text_piece_unchecked(lines.substr(0, line_end));
    console.end_the_line();
    lines.remove_prefix(std::min(lines.size(), line_end + 2));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 64;
  const std::uint8_t settings = data[1];
  const ConsoleTraits traits{.colour = (settings & 4) != 0,
                             .utf8 = (settings & 1) != 0,
                             .terminal = (settings & 2) != 0,
                             .width = width};
  const std::string before(settings >> 3, 'b');
  const std::string_view lines(reinterpret_cast<const char*>(data + 2), size - 2);

  decurly::testing::RecordingDevice piece_by_piece;
  Console one_by_one(piece_by_piece, traits);
  decurly::testing::RecordingDevice together;
  Console many_at_once(together, traits);
  decurly::testing::RecordingDevice from_made;
  Console made_ahead(from_made, traits);
  decurly::ScreenShape made_for = made_ahead.shape_for_lines();
  if ((data[0] & 0x80) != 0) ++made_for.width;
  std::string made(decurly::shown_bytes_at_most(lines.size(), made_for), '\0');
  made.resize(static_cast<std::size_t>(
      decurly::show_lines_from_column_1(lines, made_for, made.data()) - made.data()));
  for (Console* console : {&one_by_one, &many_at_once, &made_ahead}) {
    console->write_at_cursor(before);
    console->set_foreground_colour(14);
  }
  show_piece_by_piece(one_by_one, lines);
  many_at_once.show_lines_unchecked(lines);
  made_ahead.show_made_lines_unchecked(lines, made, made_for);
  if (together.bytes() != piece_by_piece.bytes()) __builtin_trap();
  if (from_made.bytes() != piece_by_piece.bytes()) __builtin_trap();
  // The cursor stands where it would: the next piece goes to the same place.
  for (Console* console : {&one_by_one, &many_at_once, &made_ahead}) {
    console->write_text_piece_unchecked("!");
  }
  if (together.bytes() != piece_by_piece.bytes()) __builtin_trap();
  if (from_made.bytes() != piece_by_piece.bytes()) __builtin_trap();
  return 0;
}
