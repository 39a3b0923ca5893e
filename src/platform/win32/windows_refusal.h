#pragma once

namespace decurly {

/// The platform's calls report a refusal in errno, as on every system. On
/// Windows errno then holds kWindowsRefusal plus the Windows error code, far
/// above every errno value, so that no code above the platform mistakes it
/// for one (EINTR for ERROR_TOO_MANY_OPEN_FILES, both 4).
inline constexpr int kWindowsRefusal = 0x10000;

/// Puts `error_code` (GetLastError's value) in errno as a refusal.
void note_windows_refusal(unsigned long error_code);

/// The Windows error code in a refusal that `note_windows_refusal` put in
/// errno; ERROR_INVALID_FUNCTION for any other errno value.
unsigned long windows_error_of_refusal(int errno_value);

}  // namespace decurly
