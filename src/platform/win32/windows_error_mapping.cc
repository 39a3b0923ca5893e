/*
 * Sorts Windows error codes into decurly's error numbers by what they mean for the user. Both
 * entry points end in the same switch: an errno value is first turned back into the Windows code
 * by windows_error_of_refusal, so the table exists only once. Nothing here reads GetLastError or
 * errno; the caller passes the value in and has to save it before another call changes it.
 */
#include "platform/win32/windows_error_mapping.h"

#include <windows.h>

#include "core/failure.h"
#include "platform/errno_mapping.h"
#include "platform/win32/windows_refusal.h"

namespace decurly {
namespace {

// Not in every compiler's headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

int error_number_for_windows_error(unsigned long error_code) {
  switch (error_code) {
    case ERROR_FILE_NOT_FOUND:
    // A directory search that runs out of entries ends with this code, so it counts as a file not
    // found.
    case ERROR_NO_MORE_FILES:
      return error::kFileNotFound;
    // ERROR_DIRECTORY: a name on the path is a file, not a directory (ENOTDIR).
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return error::kMissingDirectory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return error::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CURRENT_DIRECTORY:
      return error::kAccessDenied;
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    // Another process holds the file or a part of it; a write-protected medium shares the number
    // with these.
    case ERROR_LOCK_VIOLATION:
      return error::kFileInUse;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
      return error::kNoSuchDevice;
    case ERROR_NOT_READY:
      return error::kDriveNotReady;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
      return error::kDeviceFault;
    case ERROR_GEN_FAILURE:
      return error::kGeneralFailure;
    case ERROR_OUT_OF_PAPER:
      return error::kOutOfPaper;
    case ERROR_NOT_SAME_DEVICE:
      return error::kNotSameDevice;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    // A used-up quota and a file too large for its file system mean the same to the user as a full
    // disk: the data does not fit.
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return error::kMediumFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return error::kOutOfMemory;
    case ERROR_ARENA_TRASHED:
    case ERROR_INVALID_BLOCK:
    case ERROR_BAD_ENVIRONMENT:
      return error::kDamagedMemory;
    // A name Windows cannot take: a character such as '<', '|' or '"' in it.
    case ERROR_INVALID_NAME:
      return error::kBadFileName;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_DATA:
    case ERROR_BAD_COMMAND:
    case ERROR_BAD_LENGTH:
    case ERROR_INVALID_PARAMETER:
      return error::kInvalidRequest;
    default:
      // Also reached with 0, the code for success, so the function is of use only after a call has
      // failed.
      return error::kAccessDenied;
  }
}

// The platform's calls leave Windows' reason in errno (windows_refusal.h).
int error_number_for_errno(int errno_value) {
  return error_number_for_windows_error(windows_error_of_refusal(errno_value));
}

}  // namespace decurly
