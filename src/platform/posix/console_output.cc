#include "platform/console_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace decurly {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int kRoomInAPipe = 1024 * 1024;

// Writes with SIGPIPE held back, then takes back a SIGPIPE that this write
// raised, so a reader that went away costs the dialogue and nothing else.
// A SIGPIPE that was pending before is left for its owner.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeldBack() {
    if (raised_ && !was_pending_) {
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeHeldBack(const SigpipeHeldBack&) = delete;
  SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

  void note_broken_pipe() { raised_ = true; }

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;
  bool raised_ = false;
};

}  // namespace

int write_to_console(int fd, std::string_view bytes) {
  SigpipeHeldBack held_back;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Standard error may be shared with a program that made it
      // non-blocking; wait for room instead of spinning.
      pollfd room{fd, POLLOUT, 0};
      while (poll(&room, 1, -1) < 0 && errno == EINTR) {
      }
    } else {
      if (written < 0 && errno == EPIPE) held_back.note_broken_pipe();
      return written < 0 ? errno : ENOSPC;
    }
  }
  return 0;
}

void make_room_in_a_pipe(int fd) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0 || !S_ISFIFO(facts.st_mode)) return;
  const int room = fcntl(fd, F_GETPIPE_SZ);
  // Beyond the system's limit for pipes (a megabyte unless set otherwise),
  // a user other than root is refused, and the pipe stays as it was.
  if (room >= 0 && room < kRoomInAPipe) fcntl(fd, F_SETPIPE_SZ, kRoomInAPipe);
}

void pause_for(std::chrono::nanoseconds how_long) {
  if (how_long.count() <= 0) return;
  // An absolute deadline, so a signal that interrupts the sleep does not
  // stretch the pause.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const std::int64_t nanoseconds = deadline.tv_nsec + how_long.count();
  deadline.tv_sec += static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace decurly
