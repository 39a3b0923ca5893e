#include "platform/key_wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace decurly {

InputWait wait_for_input(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  const int polled = poll(&ready, 1, milliseconds);
  if (polled < 0) return errno == EINTR ? InputWait::kInterrupted : InputWait::kGone;
  if (polled == 0) return InputWait::kSilence;
  if ((ready.revents & POLLNVAL) != 0) return InputWait::kGone;
  return InputWait::kReady;
}

ByteRead read_one_byte(int fd, unsigned char& byte) {
  const ssize_t got = read(fd, &byte, 1);
  if (got == 1) return ByteRead::kByte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ByteRead::kTryAgain;
  // 0 is the end of a file or pipe; EIO is a terminal that hung up.
  return ByteRead::kEnd;
}

}  // namespace decurly
