#pragma once

#include <string_view>

namespace decurly {

/// True when the directory entry `name` matches `pattern`, where "*" stands
/// for any run of characters and "?" for any one character, as the shell
/// matches them; every other character, "[" and "\" included, stands for
/// itself. A leading dot of `name` is matched only by a leading dot of
/// `pattern`, never by a wildcard.
bool wildcard_matches(std::string_view pattern, std::string_view name);

}  // namespace decurly
