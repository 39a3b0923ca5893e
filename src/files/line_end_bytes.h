#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  for (; end - at > 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const int lone =
        _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr)));
    if (lone != 0) return at + __builtin_ctz(static_cast<unsigned>(lone));
  }
#endif
  for (; at < end; ++at) {
    if (*at == kCarriageReturn && (at + 1 == end || at[1] != kLineFeed)) return at;
  }
  return end;
}

/// The last `byte` in [`begin`, `end`), or nullptr; memrchr, which not every
/// C library has. Sixteen bytes at a time.
inline const char* last_of(char byte, const char* begin, const char* end) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  while (end - begin >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (mask != 0) return end - 16 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
    end -= 16;
  }
#endif
  while (end > begin) {
    if (*--end == byte) return end;
  }
  return nullptr;
}

/// The last CR in [`begin`, `end`), or nullptr.
inline const char* last_carriage_return(const char* begin, const char* end) {
  return last_of(kCarriageReturn, begin, end);
}

}  // namespace decurly
