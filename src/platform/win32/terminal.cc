#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>

#include "platform/win32/console_handles.h"
#include "platform/win32/key_events.h"

namespace decurly {

// Every Windows console is a terminal to decurly: the control sequences of
// its console become the console's own calls (console_steps.h).
bool is_terminal(int fd) { return is_console(handle_of(fd)); }

// Every console shows the 16 colours of the text palette and moves its
// cursor (console_steps.h).
bool terminal_takes_escapes(int fd) { return is_terminal(fd); }

int terminal_columns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // The buffer's width: the last column a line reaches.
  if (!GetConsoleScreenBufferInfo(handle_of(fd), &info)) return 0;
  return info.dwSize.X;
}

void discard_typed_ahead_keys(int fd) {
  const HANDLE handle = handle_of(fd);
  if (!is_console(handle)) return;
  FlushConsoleInputBuffer(handle);
  forget_key_bytes();
}

// decurly.exe writes a console in UTF-16 (WriteConsoleW) and files and pipes
// in UTF-8, whatever the locale: every glyph can be shown.
std::optional<bool> locale_is_utf8(const char*) { return true; }

ControllingTerminal::~ControllingTerminal() {
  if (fd_ >= 0) _close(fd_);
}

// The console the process is attached to, whatever its standard input is.
bool ControllingTerminal::open() {
  const HANDLE console =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_BINARY);
  if (fd_ < 0) CloseHandle(console);
  return fd_ >= 0;
}

}  // namespace decurly
