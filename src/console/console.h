#pragma once

#include <string>
#include <string_view>

namespace decurly {

/// What the console can show, decided once at start (see `detect_console_traits`).
struct ConsoleTraits {
  bool colour = false;    ///< emit SGR colour sequences
  bool utf8 = false;      ///< show code page 437 glyphs as UTF-8; else printable ASCII and "?"
  bool terminal = false;  ///< the console is a terminal: BEL is sent on a beep
  int width = 80;         ///< columns W used by the fit rule and the wrap
};

/// Reads NO_COLOR, CLICOLOR_FORCE, TERM, COLUMNS, the locale and the
/// terminal size of `fd` (standard error in the program).
ConsoleTraits detect_console_traits(int fd);

/// Where the console's bytes go, and how it waits: standard error and the
/// clock in the program, a string and a recorded pause in tests.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void pause_ticks(int ticks) = 0;  ///< wait `ticks` ticks of 18.2 per second
};

/// The coloured dialogue: a cursor column of its own, the fit rule and a
/// deferred wrap, so that lines break at the same places on any terminal.
class Console {
 public:
  Console(ConsoleDevice& device, ConsoleTraits traits);

  /// Palette numbers 15 bright white, 11 light cyan, 14 yellow, 7 light grey.
  void set_foreground_colour(int palette_number);

  /// Acts on a pending break request first (the run ends, nothing written);
  /// then the fit rule, then the characters at the cursor. No line end.
  void write_text_piece(std::string_view text);

  /// As `write_text_piece`, but does not look at the break flag: the
  /// converted lines sent to "SCRN:".
  void write_text_piece_unchecked(std::string_view text);

  /// The cursor goes to column 1 of the next line.
  void end_the_line();

  /// BEL on a terminal, then a pause of eight ticks, always.
  void beep();

  /// Gives the terminal back its own colours; called once as the run ends.
  void reset_colour();

  int column() const;
  const ConsoleTraits& traits() const;
};

}  // namespace decurly
