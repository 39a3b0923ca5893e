#include "platform/key_wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/wake_pipe.h"

namespace decurly {

namespace {

// Without a wake pipe (no descriptor left for it) the wait looks at the
// requests this often instead.
constexpr int kWithoutWakePipeMilliseconds = 50;

}  // namespace

// Why no wake-up is lost: a signal handler first notes what came, then
// writes a byte into the wake pipe. The pipe is drained only here, just
// before this wait reports kWoken, and the caller looks at the notes after
// that. A signal that comes after the drain leaves its byte in the pipe,
// so the next poll() returns at once, however late it begins. A signal
// between the caller's look at the notes and poll() is the same case. A
// signal before the pipe was made had nowhere to write: the first wait
// reports kWoken at once, so the caller looks at the notes after the pipe
// is there.
InputWait wait_for_input(int fd, int milliseconds) {
  bool made_now = false;
  const int wake = posix::wake_pipe_reading_end(&made_now);
  if (made_now) return InputWait::kWoken;
  int timeout = milliseconds < 0 ? -1 : milliseconds;
  if (wake < 0 && (timeout < 0 || timeout > kWithoutWakePipeMilliseconds)) {
    timeout = kWithoutWakePipeMilliseconds;
  }
  pollfd ready[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  const int polled = poll(ready, wake >= 0 ? 2 : 1, timeout);
  if (polled < 0) return errno == EINTR ? InputWait::kWoken : InputWait::kGone;
  if (wake >= 0 && (ready[1].revents & POLLIN) != 0) {
    posix::drain_the_wake_pipe();
    return InputWait::kWoken;
  }
  if (polled == 0)
    return wake < 0 && timeout != milliseconds ? InputWait::kWoken : InputWait::kSilence;
  if ((ready[0].revents & POLLNVAL) != 0) return InputWait::kGone;
  return InputWait::kReady;
}

ByteRead read_one_byte(int fd, unsigned char& byte) {
  const ssize_t got = read(fd, &byte, 1);
  if (got == 1) return ByteRead::kByte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ByteRead::kTryAgain;
  if (got == 0 && isatty(fd) == 1) {
    // A terminal in raw mode gives nothing when nothing is there (the keys
    // the poll saw may have been thrown away by a Ctrl+C since). A terminal
    // that hung up gives nothing too, for good, and says so to poll().
    pollfd state{fd, POLLIN, 0};
    if (poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR)) != 0) {
      return ByteRead::kEnd;
    }
    return ByteRead::kTryAgain;
  }
  // 0 is the end of a file or pipe; EIO is a terminal that hung up.
  return ByteRead::kEnd;
}

}  // namespace decurly
