/*
 * Runs the POSIX errno table through error_number_for_errno, one row for each errno it names and a
 * few that fall to the default.
 */
#include "platform/errno_mapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace decurly {
namespace {

TEST(ErrnoMappingTest, EachReasonByItsMeaning) {
  struct Case {
    int errno_value;
    int error_number;
  };
  // The numbers are written out rather than taken from error::, so a changed constant fails here
  // just as a moved case does.
  const Case cases[] = {
      {ENOENT, 76},
      {ENOTDIR, 76},
      {EACCES, 75},
      {EPERM, 75},
      {EISDIR, 75},
      {EROFS, 70},
      {ETXTBSY, 70},
      {EBUSY, 70},
      {EMFILE, 67},
      {ENFILE, 67},
      {ENOSPC, 61},
      {EDQUOT, 61},
      {EFBIG, 61},
      {EIO, 72},
      {ENXIO, 68},
      {ENODEV, 68},
      {ENOMEM, 7},
      {EXDEV, 74},
      {EBADF, 51},
      {EINVAL, 51},
      // Reasons without a number of their own.
      {ELOOP, 75},
      {ENAMETOOLONG, 75},
      {EAGAIN, 75},
      {EPIPE, 75},
      {0, 75},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch; the message tells which row failed.
    EXPECT_EQ(error_number_for_errno(c.errno_value), c.error_number)
        << c.errno_value << " " << std::strerror(c.errno_value);
  }
}

}  // namespace
}  // namespace decurly
