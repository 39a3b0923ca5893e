#pragma once

namespace decurly {

/// What the console can show, decided once at start (see `detect_console_traits`).
struct ConsoleTraits {
  bool colour = false;    ///< emit SGR colour sequences
  bool utf8 = false;      ///< show code page 437 glyphs as UTF-8; else printable ASCII and "?"
  bool terminal = false;  ///< the console is a terminal: BEL is sent on a beep, lines end in CR LF
  /// the terminal moves its cursor on escape sequences; without it (TERM
  /// dumb or unset) nothing but characters, CR, BS, BEL and line ends is sent
  bool cursor_movement = false;
  int width = 80;  ///< columns W used by the fit rule and the wrap
};

/// Reads NO_COLOR, CLICOLOR_FORCE, TERM, COLUMNS, the locale and the
/// terminal size of `fd` (standard error in the program):
/// - colour: NO_COLOR unset or empty, and either CLICOLOR_FORCE set and not
///   "0", or `fd` a terminal that takes escape sequences
///   (`terminal_takes_escapes`: TERM set and not "dumb", or a Windows console);
/// - cursor_movement: `fd` a terminal that takes escape sequences;
/// - utf8: the character set of the LC_CTYPE locale named by the environment
///   is UTF-8. The program's own locale is left as it is;
/// - width: the terminal's columns, else COLUMNS when it is a positive
///   number, else 80;
/// - terminal: `fd` is a terminal.
ConsoleTraits detect_console_traits(int fd);

}  // namespace decurly
