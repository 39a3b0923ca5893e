#pragma once

#include <sys/types.h>

namespace decurly::testing {

/// The state letter of process (or thread) `pid` in /proc/PID/stat ('R'
/// running, 'S' sleeping, 'T' stopped, 'Z' a zombie), or 0 when it is gone.
char process_state(pid_t pid);

}  // namespace decurly::testing
