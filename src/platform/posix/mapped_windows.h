#pragma once

#include <cstddef>

namespace decurly {

/// Windows of Infile that decurly has mapped, guarded against SIGBUS: when
/// a byte of one is read where the file no longer holds it (the file has
/// become shorter since the window was mapped), the SIGBUS handler puts
/// pages of zeros over the rest of that window and marks it spoiled, and the
/// read goes on with a 0. A SIGBUS anywhere else goes to the handler there
/// was before, or kills as it would have. At most kGuardedWindows windows at
/// once; lock-free, so any thread may guard and let go of its own windows.
inline constexpr std::size_t kGuardedWindows = 64;

/// Guards the `length` bytes mapped at `start` (a page boundary). False when
/// kGuardedWindows are guarded already or the handler cannot be set: then
/// the window must not be read.
bool guard_window(void* start, std::size_t length);

/// Stops guarding the window at `start`, to be unmapped next. True when no
/// byte of it was found missing from the file.
bool stop_guarding_window(void* start);

}  // namespace decurly
