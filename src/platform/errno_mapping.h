#pragma once

namespace decurly {

/// decurly's error number for the refusal that a platform call left in
/// errno, by what the refusal means for the user; each platform has its own
/// table of its system's reasons. On POSIX systems ENOENT is taken
/// as a missing directory on the path (76), which is what it means when a
/// file is created; the input stream tells a missing file (53) apart itself.
/// Reasons that have no number of their own give 75.
int error_number_for_errno(int errno_value);

}  // namespace decurly
