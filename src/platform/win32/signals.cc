#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/way_out_requests.h"
#include "platform/win32/console_events.h"
#include "platform/win32/console_handles.h"

namespace decurly {
namespace {

// Windows runs the console's control handler on a thread of its own.
std::atomic<bool> colour_shown{false};
// The thread in a file call that could wait for ever, 0 when none is.
std::atomic<DWORD> waiting_thread{0};

// Wakes the key wait and cuts short a waiting file call, which then fails
// with ERROR_OPERATION_ABORTED.
void wake_the_run() {
  SetEvent(console_wake_event());
  if (const DWORD thread_id = waiting_thread; thread_id != 0) {
    if (HANDLE thread = OpenThread(THREAD_TERMINATE, FALSE, thread_id)) {
      CancelSynchronousIo(thread);
      CloseHandle(thread);
    }
  }
}

// The number a close of the console, a logoff or a shutdown is noted as: the
// request to stop that SIGTERM is elsewhere.
constexpr int kStopNumber = SIGTERM;

}  // namespace

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      note_break_request();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      note_stop_request(kStopNumber);
      wake_the_run();
      // Windows ends the process as soon as this handler returns: it waits
      // here while the run stops (the conversion at the next line boundary,
      // the question at once), writes out the lines converted and ends the
      // process itself.
      Sleep(INFINITE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void watch_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void wake_for_a_break() { wake_the_run(); }

void note_waiting_call(bool waiting) { waiting_thread = waiting ? GetCurrentThreadId() : 0; }

// A Windows process does not die of a signal: it ends with the exit status
// the caller returns, the number a death by the signal gives on Linux.
void take_the_signal_course(int) {}

// Windows neither stops a console program nor tells it of a resize unless
// it reads window events, which the prompt does not ask for.
ConsoleChanges console_changes() { return {}; }

// Nothing on Windows ends the process at once in decurly's colour: the run
// always unwinds and resets the colour itself.
void set_colour_reset(int, std::string_view) {}

void note_colour_shown(bool shown) { colour_shown = shown; }

bool colour_still_shown() { return colour_shown; }

// Windows delivers no signals to threads: nothing to block.
OutsideSignalsBlocked::OutsideSignalsBlocked() {}
OutsideSignalsBlocked::~OutsideSignalsBlocked() {}

}  // namespace decurly
