#include "platform/signals.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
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
    EXPECT_EQ(requested_way_out(), SIGINT) << event;
    EXPECT_TRUE(wake_event_is_set()) << event;
    EXPECT_EQ(stop_requested(), 0) << event;
  }
  clear_break_request();
  EXPECT_EQ(requested_way_out(), 0);
}

TEST(ConsoleEvents, AClosedConsoleIsARequestToStop) {
  ResetEvent(console_wake_event());
  clear_stop_request();
  // The handler waits for the run to end the process, so it gets a thread
  // of its own here, as Windows gives it one, and is left waiting there.
  std::thread([] { on_console_event(CTRL_CLOSE_EVENT); }).detach();
  ASSERT_EQ(WaitForSingleObject(console_wake_event(), 60'000), WAIT_OBJECT_0);
  EXPECT_EQ(stop_requested(), SIGTERM);
  EXPECT_EQ(requested_way_out(), SIGTERM);
  EXPECT_FALSE(break_requested());
}

TEST(ConsoleEvents, ABreakCutsShortAReadThatWaitsOnAPipe) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  clear_break_request();
  DWORD error = 0;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    note_waiting_call(true);
    char byte = 0;
    DWORD got = 0;
    if (!ReadFile(read_end, &byte, 1, &got, nullptr)) error = GetLastError();
    note_waiting_call(false);
    done = true;
  });
  // Until the read has begun and been cut short: a request before it began
  // leaves it waiting, so the request is made again until the reader ends.
  while (!done) {
    on_console_event(CTRL_C_EVENT);
    Sleep(1);
  }
  reader.join();
  EXPECT_EQ(error, DWORD{ERROR_OPERATION_ABORTED});
  clear_break_request();
  CloseHandle(read_end);
  CloseHandle(write_end);
}

}  // namespace
}  // namespace decurly
