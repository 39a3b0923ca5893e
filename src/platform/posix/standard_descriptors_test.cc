/*
 * Checks, in forked children, that closed standard descriptors are filled with the null device and
 * open ones are kept. Each child first closes or redirects descriptors, then calls
 * open_missing_standard_descriptors and exits with the number of the first check that fails. The
 * parent expects 0, which in_child gives when the body returns.
 */
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decurly {
namespace {

bool is_dev_null(int fd) {
  struct stat of_fd {
  }, of_null{};
  return fstat(fd, &of_fd) == 0 && stat("/dev/null", &of_null) == 0 && S_ISCHR(of_fd.st_mode) &&
         of_fd.st_rdev == of_null.st_rdev;
}

// In a child, so the test program keeps its own descriptors. The child's
// exit status says which check failed.
int in_child(void (*body)()) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code, so it counts as 100, apart from the codes 1 to 5
  // of the bodies.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(StandardDescriptors, ClosedOnesGetDevNullAndAFileOpenedLaterDoesNotTakeThem) {
  EXPECT_EQ(in_child([] {
              close(STDIN_FILENO);
              close(STDERR_FILENO);
              open_missing_standard_descriptors();
              if (!is_dev_null(STDIN_FILENO)) _exit(1);
              if (!is_dev_null(STDERR_FILENO)) _exit(2);
              if ((fcntl(STDERR_FILENO, F_GETFL) & O_ACCMODE) != O_WRONLY) _exit(3);
              const int next = open("/dev/zero", O_RDONLY);
              // open takes the lowest free descriptor, so 3 or more shows that 0 to 2 are taken; a
              // failed open (-1) also exits with 4.
              if (next <= STDERR_FILENO) _exit(4);
            }),
            0);
}

TEST(StandardDescriptors, OpenOnesAreLeftAsTheyAre) {
  EXPECT_EQ(in_child([] {
              int pipe_ends[2];
              if (pipe(pipe_ends) != 0) _exit(5);
              dup2(pipe_ends[1], STDERR_FILENO);
              open_missing_standard_descriptors();
              if (is_dev_null(STDERR_FILENO)) _exit(1);
              if (write(STDERR_FILENO, "x", 1) != 1) _exit(2);
              char got = 0;
              if (read(pipe_ends[0], &got, 1) != 1 || got != 'x') _exit(3);
            }),
            0);
}

}  // namespace
}  // namespace decurly
