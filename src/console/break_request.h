#pragma once

#include <unistd.h>

namespace decurly {

/// Ctrl+C. The SIGINT handler only notes the request; decurly acts on it at
/// three fixed places: at the start, before a text piece is written, and
/// while the answer prompt waits for a key.
void note_break_request();  // async-signal-safe
bool break_requested();
void clear_break_request();

/// Installs the SIGINT handler, which does nothing but `note_break_request`.
/// Called once at the start of the run.
void watch_for_break_requests();

/// Clears the request, discards typed-ahead input on `typed_ahead_fd` when it
/// is a terminal, and ends the run with kExitBreak, no message.
[[noreturn]] void act_on_break_request(int typed_ahead_fd = STDIN_FILENO);

}  // namespace decurly
