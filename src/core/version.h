#pragma once

#include <string_view>

// The build defines DECURLY_VERSION, "major.minor.patch", once, from the
// project's version, for everything that uses decurly_core.
#ifndef DECURLY_VERSION
#error "DECURLY_VERSION comes from the build: link decurly_core"
#endif

namespace decurly {

/// decurly's version, "major.minor.patch".
inline constexpr std::string_view kVersion = DECURLY_VERSION;

}  // namespace decurly
