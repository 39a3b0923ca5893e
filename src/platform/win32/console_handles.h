#pragma once

#include <windows.h>

namespace decurly {

/// The Windows handle behind descriptor `fd` (a file or a console);
/// INVALID_HANDLE_VALUE when none.
HANDLE handle_of(int fd);

/// True when `handle` is a console, for input or for output.
bool is_console(HANDLE handle);

/// An event that the console's control handler sets on Ctrl+C, Ctrl+Break
/// and a close of the console, so that a wait for a key ends at once.
HANDLE console_wake_event();

}  // namespace decurly
