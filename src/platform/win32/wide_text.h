#pragma once

#include <string>
#include <string_view>

namespace decurly {

/// decurly holds names and texts as UTF-8; Windows takes and gives UTF-16.
/// Invalid sequences become U+FFFD on the way.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace decurly
