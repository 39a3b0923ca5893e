#pragma once

// Between signals.cc and key_wait.cc: the pipe that the signal handlers
// write a byte into, so that a wait for a key wakes however soon before or
// during the wait a signal came.

namespace decurly::posix {

/// The reading end, made on first use (never in a handler), and only by a
/// run that waits for a key, so that no other run spends two descriptors
/// on it; -1 when the system gave no pipe. `made_now`, when given, is set
/// to whether this call made it (true once only).
int wake_pipe_reading_end(bool* made_now = nullptr);

/// One byte into the pipe; nothing when the pipe is full, which wakes a
/// wait as well. Async-signal-safe.
void wake_the_key_wait();

/// Empties the pipe. Called before the flags are looked at.
void drain_the_wake_pipe();

}  // namespace decurly::posix
