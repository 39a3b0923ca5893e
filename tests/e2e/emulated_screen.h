#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/palette.h"

namespace decurly::e2e {

/// decurly's colours are numbers of the 16-colour text-mode palette, whose
/// order differs from the terminal's: palette 11 (light cyan) is the
/// terminal's colour 14 and palette 14 (yellow) is the terminal's 11.
/// Cells report both numbers; tests compare with these names.
namespace palette {
using decurly::palette::kBrightWhite;
using decurly::palette::kLightCyan;
using decurly::palette::kLightGrey;
using decurly::palette::kYellow;
constexpr int kDefault = -1;       ///< the terminal's default foreground (SGR 0 or 39)
constexpr int kNotInPalette = -2;  ///< a 256-colour index above 15 or a direct RGB colour
}  // namespace palette

/// The text-mode palette number shown by the terminal's colour `terminal_index`
/// (0 to 15 in the terminal's order, red = 1, blue = 4); kNotInPalette above 15.
int palette_number_for_terminal_colour(int terminal_index);

/// A place on the screen, counted from 1 as decurly counts lines and columns.
struct Position {
  int line = 1;
  int column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};
std::ostream& operator<<(std::ostream& out, const Position& position);

/// What one character cell shows.
struct Cell {
  std::string text;  ///< its character as UTF-8; " " for a blank or never-written cell
  int foreground = palette::kDefault;  ///< text-mode palette number, or palette::kDefault
                                       ///< or palette::kNotInPalette
  int terminal_colour = -1;  ///< the terminal's own index 0 to 255; -1 default; -2 other RGB
  bool bold = false;
};

/// A terminal screen emulated by libvterm (xterm-like, UTF-8): feed it the
/// bytes a program wrote, then read back text, colours, the cursor and the
/// bells. Bold text in colours 0 to 7 is shown bright, as xterm does by default.
class EmulatedScreen {
 public:
  EmulatedScreen(int lines, int columns);
  ~EmulatedScreen();
  EmulatedScreen(EmulatedScreen&&) noexcept;
  EmulatedScreen& operator=(EmulatedScreen&&) noexcept;

  /// Interprets `bytes` as a terminal does; a sequence may be split across calls.
  void feed(std::string_view bytes);

  /// What the terminal has answered since the last call (the cursor report
  /// to "ESC [ 6 n", device attributes); the session passes it back to the program.
  std::string take_replies();

  int lines() const;
  int columns() const;
  /// Makes the screen `lines` by `columns`, as a terminal window that is
  /// resized: what does not fit is cut off, nothing is reflowed.
  void resize(int lines, int columns);

  /// Line `line` (from 1) as UTF-8, trailing blanks dropped.
  std::string row(int line) const;
  /// Every line, index 0 holding line 1.
  std::vector<std::string> rows() const;
  /// True when `text` stands on one line of the screen (blanks included, so
  /// " Done " at the end of a line is found). Text that wraps is not found.
  bool shows(std::string_view text) const;
  /// Where the first occurrence of `text` on one line starts, top to bottom.
  std::optional<Position> find(std::string_view text) const;

  Cell cell(int line, int column) const;
  /// After a character in the last column the cursor stays there (the wrap is
  /// pending, as on xterm) until the next character arrives.
  Position cursor() const;
  bool cursor_visible() const;
  /// How many times BEL rang.
  int bell_count() const;
  /// Lines scrolled off the top, oldest first, trailing blanks dropped.
  const std::vector<std::string>& scrolled_off() const;

  /// The lines up to the last non-blank one or the cursor, numbered, with
  /// the cursor position: what a failed check prints.
  std::string dump() const;

 private:
  struct Emulator;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace decurly::e2e
