#pragma once

#include <windows.h>

namespace decurly {

/// The console's control handler that `watch_signals` installs; Windows
/// calls it on a thread of its own. Ctrl+C and Ctrl+Break note a break
/// request. Closing the console, logging off and shutting down note a stop
/// request (as SIGTERM is noted elsewhere), after which the handler waits
/// for the run to end the process, since Windows ends it as soon as the
/// handler returns. Each request wakes `wait_for_input` and cuts short a
/// file call that waits on a pipe, a console or a device
/// (`note_waiting_call`).
BOOL WINAPI on_console_event(DWORD event);

/// A file call of this thread that could wait for ever (a read or write of
/// anything but a disk file) begins (true) or ends (false): a break or stop
/// request meanwhile cancels it.
void note_waiting_call(bool waiting);

}  // namespace decurly
