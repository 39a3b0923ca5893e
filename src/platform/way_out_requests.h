#pragma once

namespace decurly {

// The break and stop requests of signals.h are kept the same way on every
// platform (way_out_requests.cc); what a noted break must wake differs.

/// Wakes whatever waits for keys or for a file call, so that it sees the
/// break request just noted. Async-signal-safe; each platform's signals.cc.
void wake_for_a_break();

}  // namespace decurly
