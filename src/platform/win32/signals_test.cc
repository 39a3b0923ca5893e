#include "platform/signals.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <thread>

#include "platform/win32/console_events.h"
#include "platform/win32/console_handles.h"

namespace decurly {
namespace {

bool wake_event_is_set() { return WaitForSingleObject(console_wake_event(), 0) == WAIT_OBJECT_0; }

TEST(ConsoleEvents, CtrlCAndCtrlBreakOnlyNoteABreakRequestAndWakeTheWait) {
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    clear_break_request();
    ResetEvent(console_wake_event());
    EXPECT_TRUE(on_console_event(event)) << event;  // handled: the process goes on
    EXPECT_TRUE(break_requested()) << event;
    EXPECT_TRUE(wake_event_is_set()) << event;
    EXPECT_EQ(StopSignalWatch::received(), 0) << event;
  }
  clear_break_request();
}

TEST(ConsoleEvents, AClosedConsoleOutsideTheConversionTakesWindowsOwnCourse) {
  for (const DWORD event :
       {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_LOGOFF_EVENT}, DWORD{CTRL_SHUTDOWN_EVENT}}) {
    EXPECT_FALSE(on_console_event(event)) << event;
    EXPECT_FALSE(break_requested()) << event;
  }
}

TEST(ConsoleEvents, AClosedConsoleDuringTheConversionIsARequestToStop) {
  ResetEvent(console_wake_event());
  StopSignalWatch watch;
  // The handler waits for the run to end the process, so it gets a thread
  // of its own here, as Windows gives it one, and is left waiting there.
  std::thread([] { on_console_event(CTRL_CLOSE_EVENT); }).detach();
  ASSERT_EQ(WaitForSingleObject(console_wake_event(), 60'000), WAIT_OBJECT_0);
  EXPECT_EQ(StopSignalWatch::received(), SIGTERM);
  EXPECT_FALSE(break_requested());
}

}  // namespace
}  // namespace decurly
