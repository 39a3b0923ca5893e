#include "platform/posix/mapped_windows.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace decurly {
namespace {

// The handler reads the table while other threads change it, so every field
// is an atomic, and a slot is taken before its window is shown in it.
struct GuardedWindow {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> start{0};  ///< 0 while the slot shows no window
  std::atomic<std::size_t> length{0};
  std::atomic<bool> spoiled{false};
};

std::array<GuardedWindow, kGuardedWindows> windows;
struct sigaction handler_before {};
std::once_flag handler_set;
std::atomic<bool> handler_in_place{false};

// A bus error is what Linux gives for a read of a mapped page that lies past
// the end of its file. The zero pages put over the rest of the window make
// the read that faulted, and every read after it, find zeros: the window's
// owner, told that it was spoiled, reads the bytes again the usual way. Only
// atomics and system calls here (mmap is a plain system call on Linux, if
// not on POSIX's list of async-signal-safe functions).
void on_bus_error(int signal_number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (GuardedWindow& window : windows) {
    const std::uintptr_t start = window.start.load(std::memory_order_acquire);
    const std::size_t length = window.length.load(std::memory_order_relaxed);
    if (start == 0 || address < start || address - start >= length) continue;
    const std::uintptr_t from = address - address % page;
    void* zeros = mmap(reinterpret_cast<void*>(from), start + length - from, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    window.spoiled.store(true, std::memory_order_relaxed);
    return;
  }
  // Not decurly's window: as if decurly had set no handler.
  if ((handler_before.sa_flags & SA_SIGINFO) != 0 && handler_before.sa_sigaction != nullptr) {
    handler_before.sa_sigaction(signal_number, info, context);
    return;
  }
  if (handler_before.sa_handler != SIG_DFL && handler_before.sa_handler != SIG_IGN) {
    handler_before.sa_handler(signal_number);
    return;
  }
  // The default kills: at once for a signal sent, and for a fault when the
  // read is tried again on the way back.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

void set_the_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &handler_before) == 0) handler_in_place.store(true);
}

}  // namespace

bool guard_window(void* start, std::size_t length) {
  std::call_once(handler_set, set_the_handler);
  if (!handler_in_place.load()) return false;
  for (GuardedWindow& window : windows) {
    if (window.taken.exchange(true, std::memory_order_acquire)) continue;
    window.length.store(length, std::memory_order_relaxed);
    window.spoiled.store(false, std::memory_order_relaxed);
    window.start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_release);
    return true;
  }
  return false;
}

bool stop_guarding_window(void* start) {
  const auto at = reinterpret_cast<std::uintptr_t>(start);
  for (GuardedWindow& window : windows) {
    if (window.start.load(std::memory_order_relaxed) != at) continue;
    // Only the window's owner reads it, on its own thread: no fault in it
    // can come while it is let go of.
    const bool whole = !window.spoiled.load(std::memory_order_relaxed);
    window.start.store(0, std::memory_order_release);
    window.taken.store(false, std::memory_order_release);
    return whole;
  }
  return true;
}

}  // namespace decurly
