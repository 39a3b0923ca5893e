#include "console/break_request.h"

#include <signal.h>
#include <termios.h>

#include <csignal>

#include "console/exit_status.h"
#include "console/failure.h"

namespace decurly {
namespace {

volatile std::sig_atomic_t break_flag = 0;

extern "C" void on_interrupt(int) { note_break_request(); }

}  // namespace

void note_break_request() { break_flag = 1; }

bool break_requested() { return break_flag != 0; }

void clear_break_request() { break_flag = 0; }

void watch_for_break_requests() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Restarting keeps blocking reads and writes of the files whole; the
  // prompt waits in poll(), which a signal interrupts regardless.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void act_on_break_request(int typed_ahead_fd) {
  clear_break_request();
  // Keys typed ahead would otherwise reach the shell as its next command.
  if (isatty(typed_ahead_fd) == 1) tcflush(typed_ahead_fd, TCIFLUSH);
  end_the_run(kExitBreak);
}

}  // namespace decurly
