#pragma once

#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace decurly {

/// Clears the break request, discards typed-ahead input on `typed_ahead_fd`
/// when it is a terminal, and ends the run with kExitBreak, no message.
[[noreturn]] void act_on_break_request(int typed_ahead_fd = kStandardInputFd);

}  // namespace decurly
