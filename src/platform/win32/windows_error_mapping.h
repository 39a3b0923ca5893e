#pragma once

namespace decurly {

/// decurly's error number for a refusal that Windows gave as `error_code`
/// (what GetLastError returns), by what the refusal means for the user, the
/// same numbers as for the Linux reasons of the same meaning. Reasons that
/// have no number of their own give 75.
int error_number_for_windows_error(unsigned long error_code);

}  // namespace decurly
