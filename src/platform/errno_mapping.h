#pragma once

#include "core/failure.h"

namespace decurly {

/// decurly's error number for the refusal that a platform call left in
/// errno, by what the refusal means for the user; each platform has its own
/// table of its system's reasons. On POSIX systems ENOENT is taken
/// as a missing directory on the path (76), which is what it means when a
/// file is created; the input stream tells a missing file (53) apart itself.
/// Reasons that have no number of their own give 75.
int error_number_for_errno(int errno_value);

/// When `errno_value` is EINTR from a helper of file_calls.h that gave up
/// because a break or stop request came while its call waited, ends the run
/// by that request's signal. Returns otherwise.
void end_the_run_if_a_request_cut_in(int errno_value);

/// `end_the_run_if_a_request_cut_in`, then the failure with the error
/// number for `errno_value` at `location`.
[[noreturn]] void fail_with_errno(int errno_value, Location location);

}  // namespace decurly
