#pragma once

#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace decurly {

/// Clears the break request, discards typed-ahead input on `typed_ahead_fd`
/// when it is a terminal, and ends the run by the break signal (status
/// kExitBreak), no message.
[[noreturn]] void act_on_break_request(int typed_ahead_fd = kStandardInputFd);

/// Where the run may end on a request from outside (before a text piece,
/// while a key is awaited): a pending break request is acted on, else a
/// pending stop request (SIGTERM, SIGHUP) ends the run by its signal.
/// Returns when neither is pending.
void act_on_requests_from_outside(int typed_ahead_fd = kStandardInputFd);

}  // namespace decurly
