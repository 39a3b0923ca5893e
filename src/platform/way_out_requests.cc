#include "platform/way_out_requests.h"

#include <atomic>
#include <csignal>

#include "platform/signals.h"

namespace decurly {

namespace {

// Set by signal handlers (or, on Windows, the console's control thread) and
// read by the threads of a parallel conversion: lock-free atomics only.
std::atomic<int> break_flag{0};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void note_break_request() {
  break_flag = 1;
  wake_for_a_break();
}

bool break_requested() { return break_flag != 0; }

void clear_break_request() { break_flag = 0; }

int stop_requested() { return stop_signal.load(); }

void note_stop_request(int signal_number) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, signal_number);
}

void clear_stop_request() { stop_signal = 0; }

int break_signal() { return SIGINT; }

int requested_way_out() { return break_requested() ? SIGINT : stop_requested(); }

}  // namespace decurly
