#include "platform/raw_mode.h"

#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/posix/raw_mode_state.h"

namespace decurly {
namespace {

// Shared with the signal handlers: written only while the signals whose
// handlers touch the terminal are blocked, read by the handlers.
volatile std::sig_atomic_t raw_on = 0;
int terminal_fd = -1;
termios found_mode{};
termios raw_mode{};

// Keeps SIGQUIT, SIGTSTP and SIGCONT out while raw mode changes hands, so a
// handler never sees half of a change.
class TerminalSignalsHeld {
 public:
  TerminalSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : {SIGQUIT, SIGTSTP, SIGCONT}) sigaddset(&set, signal_number);
    pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
  }
  ~TerminalSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr); }
  TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
  TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;

 private:
  sigset_t old_mask_;
};

// tcsetattr through interruptions by signals.
void set_mode(const termios& mode) {
  while (tcsetattr(terminal_fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

}  // namespace

namespace posix {

void give_the_terminal_back_at_once() {
  if (raw_on) tcsetattr(terminal_fd, TCSANOW, &found_mode);
}

void take_raw_mode_again_at_once() {
  if (raw_on) tcsetattr(terminal_fd, TCSANOW, &raw_mode);
}

}  // namespace posix

bool enter_raw_mode(int fd) {
  if (raw_on) return true;
  termios found{};
  if (tcgetattr(fd, &found) != 0) return false;

  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // A read gives what is there and never waits: had it waited, a Ctrl+C
  // between the wait's "ready" and the read (the terminal throws the typed
  // keys away on Ctrl+C) would leave the prompt blocked in the read.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  TerminalSignalsHeld held;
  terminal_fd = fd;
  found_mode = found;
  raw_mode = raw;
  // TCSANOW, not TCSAFLUSH: keys typed ahead of the question stay and
  // answer it, as they would at any prompt.
  if (tcsetattr(fd, TCSANOW, &raw_mode) != 0) return false;
  raw_on = 1;
  return true;
}

void leave_raw_mode() {
  if (!raw_on) return;
  TerminalSignalsHeld held;
  raw_on = 0;
  // TCSANOW again: unread keys stay for the next prompt.
  set_mode(found_mode);
}

bool raw_mode_is_on() { return raw_on != 0; }

}  // namespace decurly
