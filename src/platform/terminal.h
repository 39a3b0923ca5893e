#pragma once

#include <optional>

namespace decurly {

/// True when `fd` is a terminal.
bool is_terminal(int fd);

/// True when terminal `fd` takes escape sequences, colours and cursor moves:
/// TERM is set and not "dumb" on a POSIX system; on Windows every console
/// does (decurly.exe turns them into the console's own calls).
bool terminal_takes_escapes(int fd);

/// The columns of terminal `fd`; 0 when it is no terminal or does not say.
int terminal_columns(int fd);

/// Throws away the keys typed on terminal `fd` and not yet read; does
/// nothing when `fd` is not a terminal.
void discard_typed_ahead_keys(int fd);

/// Whether the system's locale `name` (such as "en_GB.UTF-8") has UTF-8 as
/// its character set; nothing when the system does not have that locale.
/// The program's own locale is left as it is.
std::optional<bool> locale_is_utf8(const char* name);

/// The screen columns of a character that is no control character, as a
/// UTF-8 terminal shows it: 0 (a combining mark), 1 or 2 (a wide
/// character); -1 when it is not printable. The program's own locale is
/// left as it is.
int character_columns(char32_t code_point);

/// The process's controlling terminal, for a question that cannot be
/// answered on standard input because the document comes there. Closed
/// again when the object goes.
class ControllingTerminal {
 public:
  ControllingTerminal() = default;
  ~ControllingTerminal();
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;

  /// False when there is none: a run from cron, CI or a service.
  bool open();
  /// The open terminal, for reading keys; -1 before `open`.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace decurly
