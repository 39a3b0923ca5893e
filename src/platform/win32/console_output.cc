#include "platform/console_output.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/win32/console_handles.h"
#include "platform/win32/console_steps.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_refusal.h"

namespace decurly {
namespace {

// The console as decurly found it, taken at the first write and put back at
// the end of the program: its colours and its output mode.
class ConsoleAsFound {
 public:
  // decurly's console breaks its lines itself, and holds a wrap back until
  // more follows: a console that wrapped by itself after the last column
  // would leave an empty line before each of those line ends.
  void take(HANDLE handle) {
    if (handle_ != nullptr) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle, &info) || !GetConsoleMode(handle, &mode_)) return;
    handle_ = handle;
    attributes_ = info.wAttributes;
    SetConsoleMode(handle, (mode_ | ENABLE_PROCESSED_OUTPUT) & ~DWORD{ENABLE_WRAP_AT_EOL_OUTPUT});
  }
  ~ConsoleAsFound() {
    if (handle_ == nullptr) return;
    SetConsoleTextAttribute(handle_, attributes_);
    SetConsoleMode(handle_, mode_);
  }
  /// The colours at the start, whose background decurly keeps.
  WORD attributes() const { return attributes_; }

 private:
  HANDLE handle_ = nullptr;
  WORD attributes_ = 7;
  DWORD mode_ = 0;
};

ConsoleAsFound& console_as_found() {
  static ConsoleAsFound found;
  return found;
}

// The refusal of a write as errno holds it (windows_refusal.h); a write
// that took nothing counts as a full medium.
int refusal_of_write(BOOL call_succeeded) {
  note_windows_refusal(call_succeeded ? ERROR_DISK_FULL : GetLastError());
  return errno;
}

int write_to_file(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto request = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    const BOOL done = WriteFile(handle, bytes.data(), request, &written, nullptr);
    if (!done || written == 0) return refusal_of_write(done);
    bytes.remove_prefix(written);
  }
  return 0;
}

// In UTF-16: in the console's own code page most of code page 437's glyphs
// would be lost.
int write_text(HANDLE handle, std::string_view text) {
  const std::wstring wide = wide_from_utf8(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    const BOOL done =
        WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
    if (!done || written == 0) return refusal_of_write(done);
    rest.remove_prefix(written);
  }
  return 0;
}

void move_cursor(HANDLE handle, const ConsoleStep& step) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  COORD to = info.dwCursorPosition;
  if (step.kind == ConsoleStep::Kind::kCursorUp) {
    if (to.Y > 0) --to.Y;
  } else {
    to.X = static_cast<SHORT>(std::clamp(step.value - 1, 0, info.dwSize.X - 1));
  }
  SetConsoleCursorPosition(handle, to);
}

}  // namespace

int write_to_console(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  if (!is_console(handle)) return write_to_file(handle, bytes);
  ConsoleAsFound& found = console_as_found();
  found.take(handle);
  const auto background = static_cast<WORD>(found.attributes() & 0xF0);
  for (const ConsoleStep& step : console_steps(bytes)) {
    switch (step.kind) {
      case ConsoleStep::Kind::kText:
        if (const int refusal = write_text(handle, step.text); refusal != 0) return refusal;
        break;
      case ConsoleStep::Kind::kForeground:
        SetConsoleTextAttribute(handle, static_cast<WORD>(background | step.value));
        break;
      case ConsoleStep::Kind::kOwnColours:
        SetConsoleTextAttribute(handle, found.attributes());
        break;
      case ConsoleStep::Kind::kCursorUp:
      case ConsoleStep::Kind::kCursorToColumn:
        move_cursor(handle, step);
        break;
    }
  }
  return 0;
}

// A Windows pipe's room is set by whoever makes it.
void make_room_in_a_pipe(int) {}

void pause_for(std::chrono::nanoseconds how_long) {
  if (how_long.count() <= 0) return;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(how_long).count();
  Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace decurly
