#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/posix/raw_mode_state.h"
#include "platform/posix/wake_pipe.h"
#include "platform/way_out_requests.h"

namespace decurly {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// Everything a handler touches is a lock-free atomic or a sig_atomic_t
// (the break and stop requests too, see way_out_requests.cc).
std::atomic<unsigned> continued_count{0};
std::atomic<unsigned> resized_count{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The colour reset a handler writes. Set once before any colour is shown.
int colour_fd = -1;
char colour_reset[16];
std::size_t colour_reset_length = 0;
volatile std::sig_atomic_t colour_shown = 0;

// The wake pipe: both ends non-blocking, so a handler's write never waits
// (a full pipe is awake anyway) and draining stops when it is empty.
std::atomic<int> wake_writing_end{-1};

int make_wake_pipe() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  wake_writing_end = ends[1];
  return ends[0];
}

sigset_t watched_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kWatchedSignals) sigaddset(&set, signal_number);
  return set;
}

void restore_the_console_at_once() {
  posix::give_the_terminal_back_at_once();
  if (colour_shown && colour_fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(colour_fd, colour_reset, colour_reset_length);
    colour_shown = 0;
  }
}

extern "C" void on_signal(int signal_number);

void install_handler(int signal_number) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  // No handler runs inside another, so each sees the console whole.
  action.sa_mask = watched_set();
  // A break or stop request interrupts a system call that waits (an open of
  // a FIFO, a read of a terminal): the call returns EINTR and its caller
  // looks at the request. The console's changes let waits go on.
  action.sa_flags = (signal_number == SIGCONT || signal_number == SIGWINCH) ? SA_RESTART : 0;
  sigaction(signal_number, &action, nullptr);
}

// Everything here is async-signal-safe: write, tcsetattr, sigaction,
// pthread_sigmask, raise, and atomics that are lock-free.
extern "C" void on_signal(int signal_number) {
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGINT:
      note_break_request();
      break;
    case SIGTERM:
    case SIGHUP:
      note_stop_request(signal_number);
      break;
    case SIGWINCH:
      ++resized_count;
      break;
    case SIGCONT:
      // Back from a stop (ours below, or SIGSTOP): the prompt may still
      // wait for keys.
      posix::take_raw_mode_again_at_once();
      ++continued_count;
      break;
    case SIGQUIT:
    case SIGTSTP:
      restore_the_console_at_once();
      // SIGQUIT ends the process here; SIGTSTP stops it, and it goes on
      // from here once continued.
      take_the_signal_course(signal_number);
      // Still here, so the signal was SIGTSTP: either the process was
      // stopped and continued, or the system discarded the stop because no
      // shell with job control could continue this process group (decurly
      // started straight from tmux or a script). Either way the prompt
      // still waits for keys, which the terminal must not echo or edit.
      posix::take_raw_mode_again_at_once();
      install_handler(signal_number);
      ++continued_count;
      break;
    default:
      break;
  }
  posix::wake_the_key_wait();
  errno = saved_errno;
}

}  // namespace

namespace posix {

int wake_pipe_reading_end(bool* made_now) {
  static bool made = false;
  static const int reading_end = (made = true, make_wake_pipe());
  if (made_now != nullptr) *made_now = std::exchange(made, false);
  return reading_end;
}

void wake_the_key_wait() {
  const int fd = wake_writing_end.load();
  if (fd < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
}

void drain_the_wake_pipe() {
  const int fd = wake_pipe_reading_end();
  if (fd < 0) return;
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace posix

void watch_signals() {
  for (const int signal_number : kWatchedSignals) {
    struct sigaction found {};
    sigaction(signal_number, nullptr, &found);
    if (found.sa_handler != SIG_IGN) install_handler(signal_number);
  }
  signal(SIGXFSZ, SIG_IGN);
}

void wake_for_a_break() { posix::wake_the_key_wait(); }

void take_the_signal_course(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Raised while still blocked (as inside its own handler) it waits until
  // the unblocking below; raised unblocked it acts at once.
  raise(signal_number);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only_this, nullptr);
}

ConsoleChanges console_changes() { return {continued_count.load(), resized_count.load()}; }

void set_colour_reset(int fd, std::string_view reset) {
  colour_shown = 0;
  colour_reset_length = reset.size() < sizeof colour_reset ? reset.size() : sizeof colour_reset - 1;
  std::memcpy(colour_reset, reset.data(), colour_reset_length);
  colour_fd = fd;
}

void note_colour_shown(bool shown) { colour_shown = shown ? 1 : 0; }

bool colour_still_shown() { return colour_shown != 0; }

static_assert(sizeof(sigset_t) <= sizeof(unsigned char[128]));

OutsideSignalsBlocked::OutsideSignalsBlocked() {
  sigset_t outside;
  sigfillset(&outside);
  for (const int thread_directed : {SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    sigdelset(&outside, thread_directed);
  }
  sigset_t earlier;
  pthread_sigmask(SIG_BLOCK, &outside, &earlier);
  std::memcpy(earlier_, &earlier, sizeof earlier);
}

OutsideSignalsBlocked::~OutsideSignalsBlocked() {
  sigset_t earlier;
  std::memcpy(&earlier, earlier_, sizeof earlier);
  pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
}

}  // namespace decurly
