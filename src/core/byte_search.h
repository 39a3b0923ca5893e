#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decurly {

// The one vector search for bytes, shared by the stripper (its "{"s) and the
// line rules (line ends and Ctrl-Z): sixteen bytes are looked at in one
// step, inline, where a call of memchr for each of many close finds would
// cost more than the search. Without SSE2, find_byte asks memchr and the
// callers of the sixteen-byte look go byte by byte.

#if defined(__SSE2__)
/// Which of sixteen bytes matched, one lane each. Matches are combined lane
/// by lane and turned into bits only once, at the end.
class ByteMatches {
 public:
  explicit ByteMatches(__m128i lanes) : lanes_(lanes) {}
  ByteMatches operator|(ByteMatches other) const {
    return ByteMatches(_mm_or_si128(lanes_, other.lanes_));
  }
  /// These, without those of `other`.
  ByteMatches but_not(ByteMatches other) const {
    return ByteMatches(_mm_andnot_si128(other.lanes_, lanes_));
  }
  /// One bit for each byte: bit i for the i-th.
  unsigned bits() const { return static_cast<unsigned>(_mm_movemask_epi8(lanes_)); }

 private:
  __m128i lanes_;
};

/// The sixteen bytes at `at`, read at once (all sixteen must be readable).
class SixteenBytes {
 public:
  explicit SixteenBytes(const char* at)
      : bytes_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))) {}
  ByteMatches equal_to(char byte) const {
    return ByteMatches(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8(byte)));
  }
  /// Writes the sixteen bytes to `to`.
  void store(char* to) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes_); }

 private:
  __m128i bytes_;
};
#endif

/// The first `byte` in [`in`, `end`), or `end` when there is none.
inline const char* find_byte(const char* in, const char* end, char byte) {
#if defined(__SSE2__)
  for (; end - in >= 16; in += 16) {
    if (const unsigned bits = SixteenBytes(in).equal_to(byte).bits(); bits != 0) {
      return in + __builtin_ctz(bits);
    }
  }
#endif
  const void* found = std::memchr(in, byte, static_cast<std::size_t>(end - in));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

/// The last `byte` in [`begin`, `end`), or nullptr when there is none: what
/// memrchr finds, which not every C library has (Windows' has not).
inline const char* find_last_byte(const char* begin, const char* end, char byte) {
#if defined(__SSE2__)
  for (; end - begin >= 16; end -= 16) {
    if (const unsigned bits = SixteenBytes(end - 16).equal_to(byte).bits(); bits != 0) {
      return end - 16 + (31 - __builtin_clz(bits));
    }
  }
#endif
  while (end > begin) {
    if (*--end == byte) return end;
  }
  return nullptr;
}

}  // namespace decurly
