#pragma once

#include <string_view>

namespace decurly {

/// The characters after which the next component of a path begins: "/" on
/// POSIX systems; on Windows also "\" and the ":" of a drive ("C:*.txt").
std::string_view path_separators();

}  // namespace decurly
