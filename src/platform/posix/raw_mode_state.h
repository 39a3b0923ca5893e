#pragma once

// Between raw_mode.cc and the signal handlers of signals.cc. Both functions
// are async-signal-safe and do nothing while raw mode is off.

namespace decurly::posix {

/// The terminal's modes as `enter_raw_mode` found them, for a stop or an end
/// that does not wait for the run to unwind.
void give_the_terminal_back_at_once();

/// Raw mode again, after a stop or a stop the system discarded.
void take_raw_mode_again_at_once();

}  // namespace decurly::posix
