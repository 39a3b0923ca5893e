#pragma once

#include <chrono>
#include <string_view>

namespace decurly {

/// Writes all of `bytes` to `fd`, through interrupted and short writes and a
/// non-blocking descriptor; stops at the first other error. A reader that
/// went away costs these bytes and nothing else: no signal ends the process.
/// Returns 0, or the errno of the write that failed (ENOSPC for one that
/// took nothing).
int write_to_console(int fd, std::string_view bytes);

/// When `fd` is a pipe, asks the system to let it hold a megabyte, so that
/// large writes need not wait for the reader to take each 64 KiB of them
/// before the next can go in; the reader and the writer then work side by
/// side. Nothing changes for anything else, or when the system refuses.
void make_room_in_a_pipe(int fd);

/// Waits `how_long` on the monotonic clock; a signal neither cuts the wait
/// short nor stretches it.
void pause_for(std::chrono::nanoseconds how_long);

}  // namespace decurly
