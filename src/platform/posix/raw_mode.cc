#include "platform/raw_mode.h"

#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace decurly {
namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t kWatchedCount = std::size(kWatchedSignals);

// Shared with the signal handlers: written only while the watched signals
// are blocked, read by the handlers.
volatile std::sig_atomic_t raw_on = 0;
int terminal_fd = -1;
termios found_mode{};
termios raw_mode{};
struct sigaction earlier_handling[kWatchedCount];
bool handler_installed[kWatchedCount];

sigset_t watched_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kWatchedSignals) sigaddset(&set, signal_number);
  return set;
}

// Keeps the watched signals out while raw mode changes hands, so a handler
// never sees half of a change.
class WatchedSignalsHeld {
 public:
  WatchedSignalsHeld() {
    const sigset_t set = watched_set();
    sigprocmask(SIG_BLOCK, &set, &old_mask_);
  }
  ~WatchedSignalsHeld() { sigprocmask(SIG_SETMASK, &old_mask_, nullptr); }
  WatchedSignalsHeld(const WatchedSignalsHeld&) = delete;
  WatchedSignalsHeld& operator=(const WatchedSignalsHeld&) = delete;

 private:
  sigset_t old_mask_;
};

extern "C" void on_signal_in_raw_mode(int signal_number);

void install_handler(int signal_number) {
  struct sigaction action {};
  action.sa_handler = on_signal_in_raw_mode;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Everything here is async-signal-safe: tcsetattr, sigaction, raise and
// sigprocmask.
extern "C" void on_signal_in_raw_mode(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGCONT) {
    // Back from a stop (ours below, or SIGSTOP): the prompt still waits
    // for keys.
    if (raw_on) tcsetattr(terminal_fd, TCSANOW, &raw_mode);
    errno = saved_errno;
    return;
  }
  if (raw_on) tcsetattr(terminal_fd, TCSANOW, &found_mode);

  // The signal's own course: raised again with the default action, and let
  // through when it is unblocked. SIGTERM, SIGHUP and SIGQUIT end the
  // process there; SIGTSTP stops it, and it goes on from here once continued.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &only_this, nullptr);

  // Still here, so the signal was SIGTSTP and the prompt still waits for
  // keys: either the process was stopped and continued (SIGCONT has put raw
  // mode back already), or the kernel discarded the stop because no shell
  // with job control could continue this process group, as when decurly is
  // started straight from tmux or a script. Without this, the rest of the
  // answer would be echoed and edited by the terminal.
  if (raw_on) tcsetattr(terminal_fd, TCSANOW, &raw_mode);

  install_handler(signal_number);
  errno = saved_errno;
}

}  // namespace

bool enter_raw_mode(int fd) {
  if (raw_on) return true;
  termios found{};
  if (tcgetattr(fd, &found) != 0) return false;

  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  WatchedSignalsHeld held;
  terminal_fd = fd;
  found_mode = found;
  raw_mode = raw;
  for (std::size_t i = 0; i < kWatchedCount; ++i) {
    sigaction(kWatchedSignals[i], nullptr, &earlier_handling[i]);
    // A signal the process was told to ignore (SIGHUP under nohup) stays
    // ignored.
    handler_installed[i] = earlier_handling[i].sa_handler != SIG_IGN;
    if (handler_installed[i]) install_handler(kWatchedSignals[i]);
  }
  raw_on = 1;
  // TCSANOW, not TCSAFLUSH: keys typed ahead of the question stay and
  // answer it, as they would at any prompt.
  if (tcsetattr(fd, TCSANOW, &raw_mode) != 0) {
    raw_on = 0;
    for (std::size_t i = 0; i < kWatchedCount; ++i) {
      if (handler_installed[i]) sigaction(kWatchedSignals[i], &earlier_handling[i], nullptr);
    }
    return false;
  }
  return true;
}

void leave_raw_mode() {
  if (!raw_on) return;
  WatchedSignalsHeld held;
  raw_on = 0;
  // TCSANOW again: unread keys stay for the next prompt.
  while (tcsetattr(terminal_fd, TCSANOW, &found_mode) != 0 && errno == EINTR) {
  }
  for (std::size_t i = 0; i < kWatchedCount; ++i) {
    if (handler_installed[i]) sigaction(kWatchedSignals[i], &earlier_handling[i], nullptr);
  }
}

bool raw_mode_is_on() { return raw_on != 0; }

}  // namespace decurly
