#include "platform/command_line.h"

namespace decurly {

// The shell has split the command line; its text is gone.
std::optional<std::string> raw_command_tail() { return std::nullopt; }

}  // namespace decurly
