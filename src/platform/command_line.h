#pragma once

#include <optional>
#include <string>

namespace decurly {

/// The command tail exactly as typed, leading blanks removed, when the
/// system hands the program one: on Windows the command line after the
/// program name (GetCommandLineW), in UTF-8. Nothing where the system hands
/// over the arguments already split (POSIX): decurly then joins them itself.
std::optional<std::string> raw_command_tail();

}  // namespace decurly
