#pragma once

#include <optional>
#include <span>
#include <string>

namespace decurly {

/// The text for a command line of one word that asks about decurly instead
/// of naming files: "--help" or "-h" gives the help, "--version" the name,
/// version and licence. Nothing for any other command line, which is read
/// as a command tail. Each text ends with a line end.
std::optional<std::string> information_asked_for(std::span<const char* const> arguments);

}  // namespace decurly
