#pragma once

#include <string_view>

namespace decurly {

/// decurly's version, "major.minor.patch"; the build takes it from the
/// project's own version, so this is its one home in the code.
inline constexpr std::string_view kVersion = DECURLY_VERSION;

}  // namespace decurly
