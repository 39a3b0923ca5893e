#include "platform/terminal.h"

#include "platform/win32/console_handles.h"
#include "platform/win32/key_events.h"

namespace decurly {

// A console that takes no VT sequences (before Windows 10) would show them as
// text: decurly then writes to it as to a file, plain text without colours.
bool is_terminal(int fd) {
  const HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  // An input console (standard input) is a terminal as it is: its keys are
  // read as events. An output console must take the sequences.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return true;
  return console_takes_vt_sequences(handle);
}

bool terminal_shows_colour(int fd) { return is_terminal(fd); }

int terminal_columns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // The buffer's width, where the console wraps a line.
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

}  // namespace decurly
