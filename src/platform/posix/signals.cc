#include "platform/signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace decurly {

namespace {

volatile std::sig_atomic_t break_flag = 0;

extern "C" void on_interrupt(int) { note_break_request(); }

// Read by the writer thread of a parallel conversion too: a lock-free atomic
// may be set by a signal handler.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction earlier_term_action;
struct sigaction earlier_hangup_action;

void note_stop_signal(int signal_number) { stop_signal = signal_number; }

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

void let_file_size_limits_fail_writes() { signal(SIGXFSZ, SIG_IGN); }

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
