/*
 * Checks the table of Windows codes against decurly's numbers, then the fallback for codes without
 * an entry, and last the way through errno. The first test pins the numbers themselves; the other
 * two build on it and compare with a constant or with the table's own answer.
 */
#include "platform/win32/windows_error_mapping.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>

#include "core/failure.h"
#include "platform/errno_mapping.h"
#include "platform/win32/windows_refusal.h"

namespace decurly {
namespace {

TEST(WindowsErrorMapping, EachReasonGivesTheNumberOfItsMeaning) {
  struct Case {
    DWORD error_code;
    int error_number;
  };
  // The numbers are written out instead of taken from the error constants, so a changed constant
  // fails here too. A new case in the switch needs its line in this list, as nothing else compares
  // the two.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 53},
      {ERROR_NO_MORE_FILES, 53},
      {ERROR_PATH_NOT_FOUND, 76},
      {ERROR_DIRECTORY, 76},
      {ERROR_BAD_NETPATH, 76},
      {ERROR_BAD_NET_NAME, 76},
      {ERROR_TOO_MANY_OPEN_FILES, 67},
      {ERROR_ACCESS_DENIED, 75},
      {ERROR_INVALID_FUNCTION, 75},
      {ERROR_CURRENT_DIRECTORY, 75},
      {ERROR_WRITE_PROTECT, 70},
      {ERROR_SHARING_VIOLATION, 70},
      {ERROR_LOCK_VIOLATION, 70},
      {ERROR_INVALID_DRIVE, 68},
      {ERROR_BAD_UNIT, 68},
      {ERROR_NOT_READY, 71},
      {ERROR_CRC, 72},
      {ERROR_SEEK, 72},
      {ERROR_NOT_DOS_DISK, 72},
      {ERROR_SECTOR_NOT_FOUND, 72},
      {ERROR_WRITE_FAULT, 72},
      {ERROR_READ_FAULT, 72},
      {ERROR_GEN_FAILURE, 57},
      {ERROR_OUT_OF_PAPER, 27},
      {ERROR_NOT_SAME_DEVICE, 74},
      {ERROR_HANDLE_DISK_FULL, 61},
      {ERROR_DISK_FULL, 61},
      {1295 /* disk quota exceeded */, 61},
      {ERROR_FILE_TOO_LARGE, 61},
      {ERROR_NOT_ENOUGH_MEMORY, 7},
      {ERROR_OUTOFMEMORY, 7},
      {ERROR_ARENA_TRASHED, 241},
      {ERROR_INVALID_BLOCK, 241},
      {ERROR_BAD_ENVIRONMENT, 241},
      {ERROR_INVALID_NAME, 64},
      {ERROR_INVALID_HANDLE, 51},
      {ERROR_BAD_FORMAT, 51},
      {ERROR_INVALID_ACCESS, 51},
      {ERROR_INVALID_DATA, 51},
      {ERROR_BAD_COMMAND, 51},
      {ERROR_BAD_LENGTH, 51},
      {ERROR_INVALID_PARAMETER, 51},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for_windows_error(c.error_code), c.error_number)
        << "Windows error " << c.error_code;
  }
}

TEST(WindowsErrorMapping, ReasonsWithoutANumberOfTheirOwnGiveAccessDenied) {
  // Codes with no case in the switch, with both ends of the DWORD range: 0 and 0xFFFFFFFF.
  for (const DWORD code : {DWORD{0}, DWORD{ERROR_BROKEN_PIPE}, DWORD{ERROR_FILENAME_EXCED_RANGE},
                           DWORD{ERROR_ALREADY_EXISTS}, DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(error_number_for_windows_error(code), error::kAccessDenied) << code;
  }
}

TEST(WindowsErrorMapping, TheReasonTheCallsLeaveInErrnoIsMappedByTheTable) {
  // These four map to 53, 76, 70 and 71, none of them the fallback 75, so a code lost on its way
  // through errno would show.
  for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_PATH_NOT_FOUND},
                           DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_NOT_READY}}) {
    // Has to come directly before the check, which reads errno: a call in between could overwrite
    // it.
    note_windows_refusal(code);
    EXPECT_EQ(error_number_for_errno(errno), error_number_for_windows_error(code)) << code;
  }
  // An errno value that no Windows call left there is a reason decurly does
  // not know, never the Windows code of the same number (EINTR and
  // ERROR_TOO_MANY_OPEN_FILES are both 4).
  EXPECT_EQ(error_number_for_errno(EINTR), error::kAccessDenied);
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2; taking one for the other would give 53 here
  // instead of 75.
  EXPECT_EQ(error_number_for_errno(ENOENT), error::kAccessDenied);
}

}  // namespace
}  // namespace decurly
