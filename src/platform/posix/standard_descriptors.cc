#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace decurly {

static_assert(kStandardInputFd == STDIN_FILENO && kStandardOutputFd == STDOUT_FILENO &&
              kStandardErrorFd == STDERR_FILENO);

namespace {

bool closed_at_start[STDERR_FILENO + 1] = {};

}  // namespace

void open_missing_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // open() returns the lowest free descriptor, which is `fd` itself,
    // since the ones below it are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool standard_descriptor_was_closed(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closed_at_start[fd];
}

void write_to_standard_error_once(std::string_view bytes) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

}  // namespace decurly
