/*
 * Gives each standard descriptor that has no handle the NUL device, so that a file opened later
 * does not land on its number, and remembers which ones were missing. The check has to run before
 * other files are opened, since it takes whatever it finds there for the process's own.
 */
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace decurly {

namespace {

bool closed_at_start[kStandardErrorFd + 1] = {};

}  // namespace

void open_missing_standard_descriptors() {
  for (int fd = kStandardInputFd; fd <= kStandardErrorFd; ++fd) {
    // -2: the process has no standard handle there.
    if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    // Noted before NUL is opened, so the answer holds even if that fails.
    closed_at_start[fd] = true;
    const DWORD access = fd == kStandardInputFd ? GENERIC_READ : GENERIC_WRITE;
    HANDLE null_device = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) continue;
    // On success the descriptor owns the handle, and closing it closes both; only a failure leaves
    // the handle to be closed here.
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(null_device), _O_BINARY);
    if (opened < 0) {
      CloseHandle(null_device);
      continue;
    }
    // The C runtime picks the number itself, so the descriptor may have to be copied to the right
    // place and the spare one closed.
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

bool standard_descriptor_was_closed(int fd) {
  return fd >= kStandardInputFd && fd <= kStandardErrorFd && closed_at_start[fd];
}

void write_to_standard_error_once(std::string_view bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

}  // namespace decurly
