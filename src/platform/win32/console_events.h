#pragma once

#include <windows.h>

namespace decurly {

/// The console's control handler that `watch_for_break_requests` installs;
/// Windows calls it on a thread of its own. Ctrl+C and Ctrl+Break note a
/// break request. Closing the console, logging off and shutting down are a
/// request to stop while a `StopSignalWatch` lives (the conversion): noted
/// as SIGTERM is elsewhere, after which the handler waits for the run to end
/// the process, since Windows ends it as soon as the handler returns; at
/// any other time they take Windows' own course. Each request also sets
/// `console_wake_event`.
BOOL WINAPI on_console_event(DWORD event);

}  // namespace decurly
