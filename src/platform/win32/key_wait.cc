#include "platform/key_wait.h"

#include <windows.h>

#include <string>

#include "platform/win32/console_handles.h"
#include "platform/win32/key_events.h"

namespace decurly {
namespace {

// The bytes of console key events not handed out yet: one key can stand
// for several bytes (ESC [ D, a UTF-8 character).
std::string key_bytes;
std::size_t next_key_byte = 0;
wchar_t pending_high_surrogate = 0;

bool key_bytes_left() { return next_key_byte < key_bytes.size(); }

// A pipe or file: ready when a byte or the end of the data is there.
InputWait wait_for_pipe_or_file(HANDLE handle, int milliseconds) {
  if (GetFileType(handle) != FILE_TYPE_PIPE) return InputWait::kReady;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
      return InputWait::kReady;  // the bytes, or the end: the read tells which
    }
    if (WaitForSingleObject(console_wake_event(), 0) == WAIT_OBJECT_0) {
      ResetEvent(console_wake_event());
      return InputWait::kWoken;
    }
    if (GetTickCount64() >= deadline) return InputWait::kSilence;
    Sleep(5);
  }
}

}  // namespace

InputWait wait_for_input(int fd, int milliseconds) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return InputWait::kGone;
  if (!is_console(handle)) return wait_for_pipe_or_file(handle, milliseconds);
  if (key_bytes_left()) return InputWait::kReady;
  // The console's handle is signalled while any record waits, a key
  // release or a mouse move included; the read then finds no byte and says
  // to try again.
  const HANDLE waits[] = {handle, console_wake_event()};
  switch (WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(milliseconds))) {
    case WAIT_OBJECT_0:
      return InputWait::kReady;
    case WAIT_OBJECT_0 + 1:
      ResetEvent(console_wake_event());
      return InputWait::kWoken;
    case WAIT_TIMEOUT:
      return InputWait::kSilence;
    default:
      return InputWait::kGone;
  }
}

ByteRead read_one_byte(int fd, unsigned char& byte) {
  const HANDLE handle = handle_of(fd);
  if (!is_console(handle)) {
    DWORD got = 0;
    if (ReadFile(handle, &byte, 1, &got, nullptr) && got == 1) return ByteRead::kByte;
    return ByteRead::kEnd;
  }
  if (!key_bytes_left()) {
    // Never waits: ReadConsoleInputW would, on an empty buffer.
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(handle, &waiting)) return ByteRead::kEnd;
    if (waiting == 0) return ByteRead::kTryAgain;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(handle, &record, 1, &got)) return ByteRead::kEnd;
    if (got == 0) return ByteRead::kTryAgain;
    key_bytes = terminal_bytes_for(record, pending_high_surrogate);
    next_key_byte = 0;
    if (key_bytes.empty()) return ByteRead::kTryAgain;
  }
  byte = static_cast<unsigned char>(key_bytes[next_key_byte++]);
  return ByteRead::kByte;
}

void forget_key_bytes() {
  key_bytes.clear();
  next_key_byte = 0;
  pending_high_surrogate = 0;
}

}  // namespace decurly
