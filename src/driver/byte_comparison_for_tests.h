#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace decurly::testing {

/// `bytes` with line ends and Ctrl-Zs spelled out, cut short, for messages.
inline std::string shown(std::string_view bytes) {
  std::string text;
  for (const char c : bytes.substr(0, 60)) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\x1a') {
      text += "^Z";
    } else {
      text += c;
    }
  }
  return bytes.size() > 60 ? text + "..." : text;
}

/// "" when `written` is `expected`, else where and how they differ: files
/// of megabytes are not for showing whole.
inline std::string difference(std::string_view written, std::string_view expected) {
  if (written == expected) return "";
  const auto [at, unused] =
      std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
  const std::size_t place = at - written.begin();
  return "from byte " + std::to_string(place) + " of " + std::to_string(written.size()) + ": \"" +
         shown(written.substr(place)) + "\" instead of \"" + shown(expected.substr(place)) +
         "\" of " + std::to_string(expected.size());
}

/// True when `outfile` is whole converted lines: empty, or ending in CR LF.
/// A converted line holds no CR, so no line can end in one unless whole.
inline bool holds_whole_lines(std::string_view outfile) {
  return outfile.empty() || (outfile.size() >= 2 && outfile.substr(outfile.size() - 2) == "\r\n");
}

}  // namespace decurly::testing
