#include "platform/win32/console_handles.h"

#include <io.h>

namespace decurly {
namespace {

// The output mode found at the first switch, put back at the end of the
// program, so that the console is left as the user had it.
class OutputModeKeeper {
 public:
  bool switch_on_vt(HANDLE handle) {
    if (handle == switched_) return true;
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (!SetConsoleMode(handle,
                        mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      return false;
    }
    if (switched_ == nullptr) {
      switched_ = handle;
      earlier_mode_ = mode;
    }
    return true;
  }
  ~OutputModeKeeper() {
    if (switched_ != nullptr) SetConsoleMode(switched_, earlier_mode_);
  }

 private:
  HANDLE switched_ = nullptr;
  DWORD earlier_mode_ = 0;
};

OutputModeKeeper& output_mode_keeper() {
  static OutputModeKeeper keeper;
  return keeper;
}

}  // namespace

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

bool console_takes_vt_sequences(HANDLE handle) {
  return is_console(handle) && output_mode_keeper().switch_on_vt(handle);
}

HANDLE console_wake_event() {
  // Manual reset: the waits that it ends look at the break flag and then
  // reset it themselves.
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace decurly
