/*
 * Turns the errno of a failed file call into one of decurly's error numbers and fails with it,
 * unless a requested stop interrupted the call, in which case the run ends by that signal. The
 * stop is checked first because EINTR has no case of its own and would be reported as
 * kAccessDenied.
 */
#include "files/errno_mapping.h"

#include <cerrno>

#include "core/failure.h"
#include "platform/signals.h"

namespace decurly {

int error_number_for_errno(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
      return error::kMissingDirectory;
    case EACCES:
    case EPERM:
    case EISDIR:
      return error::kAccessDenied;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return error::kFileInUse;
    case EMFILE:
    case ENFILE:
      return error::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error::kMediumFull;
    case EIO:
      return error::kDeviceFault;
    case ENXIO:
    case ENODEV:
      return error::kNoSuchDevice;
    case ENOMEM:
      return error::kOutOfMemory;
    case EXDEV:
      return error::kNotSameDevice;
    case EBADF:
    case EINVAL:
      return error::kInvalidRequest;
    default:
      return error::kAccessDenied;
  }
}

void end_the_run_if_a_request_cut_in(int errno_value) {
  // Both conditions must hold: EINTR without a request returns to the caller, and so does ENOSPC
  // with a request pending, which fail_with_errno then reports as kMediumFull.
  if (const int signal_number = requested_way_out(); errno_value == EINTR && signal_number != 0) {
    // A Ctrl+C becomes the run's end: from here on no file call waits.
    note_stop_request(signal_number);
    end_the_run_by_signal(signal_number);
  }
}

void fail_with_errno(int errno_value, Location location) {
  end_the_run_if_a_request_cut_in(errno_value);
  fail(error_number_for_errno(errno_value), location);
}

}  // namespace decurly
