/*
 * Sorts a POSIX errno into decurly's error numbers with a single switch that keeps no state;
 * fail_with_errno passes the result on to fail.
 */
#include "platform/errno_mapping.h"

#include <cerrno>

#include "core/failure.h"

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
    // 0 lands here too, so the result never means success: a caller must know of the refusal
    // before asking.
    default:
      return error::kAccessDenied;
  }
}

}  // namespace decurly
