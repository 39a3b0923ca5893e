#include "platform/win32/windows_refusal.h"

#include <windows.h>

#include <cerrno>

namespace decurly {

void note_windows_refusal(unsigned long error_code) {
  // Every code a file call gives is far below 0xFFFF; a larger one means
  // nothing to decurly and gives 75 like any reason it does not know.
  errno = kWindowsRefusal + static_cast<int>(error_code < 0xFFFF ? error_code : 0xFFFF);
}

unsigned long windows_error_of_refusal(int errno_value) {
  if (errno_value < kWindowsRefusal) return ERROR_INVALID_FUNCTION;
  return static_cast<unsigned long>(errno_value - kWindowsRefusal);
}

}  // namespace decurly
