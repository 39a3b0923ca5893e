#pragma once

#include <signal.h>

#include <iterator>

#include "platform/signals.h"

namespace decurly::testing {

/// decurly's signal handling (`watch_signals`) for the life of a test, with
/// no request pending at either end; the handling from before is back
/// afterwards, so a later test still ends by SIGTERM as ctest expects.
class WatchedSignals {
 public:
  WatchedSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      sigaction(kSignals[i], nullptr, &earlier_[i]);
    watch_signals();
    clear_break_request();
    clear_stop_request();
  }
  ~WatchedSignals() {
    clear_break_request();
    clear_stop_request();
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      sigaction(kSignals[i], &earlier_[i], nullptr);
  }
  WatchedSignals(const WatchedSignals&) = delete;
  WatchedSignals& operator=(const WatchedSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,   SIGQUIT,
                                     SIGTSTP, SIGCONT, SIGWINCH, SIGXFSZ};
  struct sigaction earlier_[std::size(kSignals)]{};
};

}  // namespace decurly::testing
