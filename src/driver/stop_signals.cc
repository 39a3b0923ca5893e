#include "driver/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace decurly {

namespace {

// Read by the writer thread of a parallel conversion too: a lock-free atomic
// may be set by a signal handler.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction earlier_term_action;
struct sigaction earlier_hangup_action;

void note_stop_signal(int signal_number) { stop_signal = signal_number; }

}  // namespace

StopSignalWatch::StopSignalWatch() {
  stop_signal = 0;
  struct sigaction action = {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a file read or write that the signal interrupts simply goes on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &earlier_term_action);
  sigaction(SIGHUP, &action, &earlier_hangup_action);
}

StopSignalWatch::~StopSignalWatch() {
  sigaction(SIGTERM, &earlier_term_action, nullptr);
  sigaction(SIGHUP, &earlier_hangup_action, nullptr);
}

int StopSignalWatch::received() { return stop_signal; }

}  // namespace decurly
