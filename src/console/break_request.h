#pragma once

namespace decurly {

/// Ctrl+C. The SIGINT handler only notes the request; decurly acts on it at
/// three fixed places: at the start, before a text piece is written, and
/// while the answer prompt waits for a key.
void note_break_request();  // async-signal-safe
bool break_requested();
void clear_break_request();

/// Discards typed-ahead input and ends the run with kExitBreak, no message.
[[noreturn]] void act_on_break_request();

}  // namespace decurly
