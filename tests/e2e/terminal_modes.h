#pragma once

#include <termios.h>

#include <ostream>
#include <string>

namespace decurly::e2e {

/// A snapshot of a terminal's modes: the four flag words and the control
/// characters, which is everything a program switches for a raw-mode prompt
/// and must give back. The line speed is left out; nothing here changes it.
class TerminalModes {
 public:
  /// All flags clear and every control character 0: modes not read yet.
  TerminalModes();
  explicit TerminalModes(const termios& modes);

  /// The modes of the terminal open on `fd`. On a pseudo-terminal's master
  /// side Linux answers with the modes of the slave side, the one the
  /// program uses, and keeps answering after the program has closed it.
  /// Throws std::system_error when `fd` is no terminal.
  static TerminalModes of(int fd);

  bool canonical() const;  ///< ICANON: lines are edited by the kernel
  bool echoes() const;     ///< ECHO
  bool signals() const;    ///< ISIG: Ctrl+C raises SIGINT

  /// The flags that are set, by name, and the control characters that
  /// matter for a prompt: "lflag: isig icanon echo ...; min=1 time=0 ...".
  std::string describe() const;

  friend bool operator==(const TerminalModes& a, const TerminalModes& b);

 private:
  termios modes_;
};

std::ostream& operator<<(std::ostream& out, const TerminalModes& modes);

}  // namespace decurly::e2e
