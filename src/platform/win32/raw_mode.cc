#include "platform/raw_mode.h"

#include "platform/win32/console_handles.h"

namespace decurly {
namespace {

bool raw_mode_on = false;
HANDLE raw_console = INVALID_HANDLE_VALUE;
DWORD earlier_mode = 0;

}  // namespace

// Keys are read as console input events, so the console's own line editing
// and echo go off; Ctrl+C stays a control event for the handler that notes
// break requests (ENABLE_PROCESSED_INPUT), and mouse and window events are
// not asked for.
bool enter_raw_mode(int fd) {
  if (raw_mode_on) return true;
  const HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  if (!is_console(handle) || !GetConsoleMode(handle, &mode)) return false;
  const DWORD raw =
      (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                  ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
      ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(handle, raw)) return false;
  raw_console = handle;
  earlier_mode = mode;
  raw_mode_on = true;
  return true;
}

void leave_raw_mode() {
  if (!raw_mode_on) return;
  SetConsoleMode(raw_console, earlier_mode);
  raw_mode_on = false;
}

bool raw_mode_is_on() { return raw_mode_on; }

}  // namespace decurly
