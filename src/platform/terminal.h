#pragma once

#include <optional>

namespace decurly {

/// True when `fd` is a terminal.
bool is_terminal(int fd);

/// True when terminal `fd` shows colours: TERM is set and not "dumb" on a
/// POSIX system; on Windows every console does.
bool terminal_shows_colour(int fd);

/// The columns of terminal `fd`; 0 when it is no terminal or does not say.
int terminal_columns(int fd);

/// Throws away the keys typed on terminal `fd` and not yet read; does
/// nothing when `fd` is not a terminal.
void discard_typed_ahead_keys(int fd);

/// Whether the system's locale `name` (such as "en_GB.UTF-8") has UTF-8 as
/// its character set; nothing when the system does not have that locale.
/// The program's own locale is left as it is.
std::optional<bool> locale_is_utf8(const char* name);

}  // namespace decurly
