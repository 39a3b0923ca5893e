#include "console/controlling_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace decurly {

ControllingTerminal::~ControllingTerminal() {
  if (fd_ >= 0) ::close(fd_);
}

bool ControllingTerminal::open() {
  // O_NOCTTY: a process without a controlling terminal gets ENXIO here
  // anyway; this only makes sure that opening never acquires one.
  do {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

}  // namespace decurly
