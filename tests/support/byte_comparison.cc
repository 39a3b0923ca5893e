/*
 * Compares converted bytes with expected ones, and tests or cuts text at CR LF boundaries.
 * Differences are reported by offset, with short excerpts made printable.
 */
#include "support/byte_comparison.h"

#include <algorithm>

namespace decurly::testing {

std::string shown(std::string_view bytes) {
  // Counts input bytes, not printed characters: 60 CRs come out as 120 characters without "...".
  constexpr std::size_t kShownBytes = 60;
  std::string text;
  for (const char c : bytes.substr(0, kShownBytes)) {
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
  return bytes.size() > kShownBytes ? text + "..." : text;
}

::testing::AssertionResult same_bytes(std::string_view got, std::string_view expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  // Stops at the shorter end: "abc" against "abcd" gives 3, where substr still yields a valid
  // empty view.
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
  return ::testing::AssertionFailure()
         << got.size() << " bytes where " << expected.size() << " were expected, first "
         << "difference at offset " << at << ": \"" << shown(got.substr(at)) << "\" instead of \""
         << shown(expected.substr(at)) << "\"";
}

bool holds_whole_lines(std::string_view outfile) {
  return outfile.empty() || (outfile.size() >= 2 && outfile.substr(outfile.size() - 2) == "\r\n");
}

std::string whole_lines_of(std::string_view full, std::size_t count) {
  // The subtraction below would wrap round for 0 or 1.
  if (count < 2) return "";
  // Bounds where the pair starts, so its LF lies within `count` too: in "ab\r\ncd\r\n", 7 keeps 4
  // bytes and 8 keeps all.
  const std::size_t cr = full.rfind("\r\n", count - 2);
  return cr == std::string_view::npos ? "" : std::string(full.substr(0, cr + 2));
}

}  // namespace decurly::testing
