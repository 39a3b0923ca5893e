#pragma once

#include <string>

namespace decurly {

/// True when `name` (as typed, trimmed) names a regular file, symbolic links
/// followed. A last component holding "*" or "?" is matched in its directory
/// with the shell's rules for those two wildcards (on Windows, as Windows
/// matches them). Never fails: every error
/// counts as "not there".
bool file_exists(const std::string& name);

}  // namespace decurly
