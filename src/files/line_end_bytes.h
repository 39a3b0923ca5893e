#pragma once

#include <cstddef>

#include "core/byte_search.h"

namespace decurly {

// The bytes that end lines and the data of Infile: a line ends at a CR, and
// an LF right behind the CR belongs to that line end; a Ctrl-Z ends the data.
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';

/// The first CR in [`from`, `end`) that no LF follows, a CR as the last
/// byte included; `end` for none. Sixteen bytes at a time.
inline const char* first_lone_carriage_return(const char* from, const char* end) {
  const char* at = from;
#if defined(__SSE2__)
  // A CR at bit i is lone unless an LF is at bit i of the bytes one further on.
  for (; end - at > 16; at += 16) {
    const unsigned lone = SixteenBytes(at)
                              .equal_to(kCarriageReturn)
                              .but_not(SixteenBytes(at + 1).equal_to(kLineFeed))
                              .bits();
    if (lone != 0) return at + __builtin_ctz(lone);
  }
#endif
  for (; at < end; ++at) {
    if (*at == kCarriageReturn && (at + 1 == end || at[1] != kLineFeed)) return at;
  }
  return end;
}

/// The last CR in [`begin`, `end`), or nullptr.
inline const char* last_carriage_return(const char* begin, const char* end) {
  return find_last_byte(begin, end, kCarriageReturn);
}

}  // namespace decurly
