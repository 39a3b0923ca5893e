#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/win32/console_events.h"
#include "platform/win32/console_handles.h"

namespace decurly {
namespace {

// Windows runs the console's control handler on a thread of its own.
std::atomic<bool> break_flag{false};
std::atomic<int> stop_signal{0};
std::atomic<bool> stop_watch_alive{false};

// The number a close of the console, a logoff or a shutdown is noted as: the
// request to stop that SIGTERM is elsewhere.
constexpr int kStopNumber = SIGTERM;

}  // namespace

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      note_break_request();
      SetEvent(console_wake_event());
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (!stop_watch_alive) return FALSE;  // Windows ends the process at once
      stop_signal = kStopNumber;
      SetEvent(console_wake_event());
      // Windows ends the process as soon as this handler returns: it waits
      // here while the conversion stops at the next line boundary, writes
      // out the lines converted and ends the process itself.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

void note_break_request() { break_flag = true; }

bool break_requested() { return break_flag; }

void clear_break_request() { break_flag = false; }

void watch_for_break_requests() { SetConsoleCtrlHandler(on_console_event, TRUE); }

// Windows has no limit on a file's size that ends the process.
void let_file_size_limits_fail_writes() {}

StopSignalWatch::StopSignalWatch() {
  stop_signal = 0;
  stop_watch_alive = true;
}

StopSignalWatch::~StopSignalWatch() { stop_watch_alive = false; }

int StopSignalWatch::received() { return stop_signal; }

// Windows delivers no signals to threads: nothing to block.
OutsideSignalsBlocked::OutsideSignalsBlocked() {}
OutsideSignalsBlocked::~OutsideSignalsBlocked() {}

}  // namespace decurly
