#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decurly {

// Finding the "{"s is most of the stripper's work on text with many codes:
// they are often only a few bytes apart, where a call of memchr for each
// costs more than the search. These look at many bytes at a time, inline.

/// The first "{" in [`in`, `end`), or `end` when there is none.
inline const char* find_brace(const char* in, const char* end) {
#if defined(__SSE2__)
  const __m128i brace = _mm_set1_epi8('{');
  while (end - in >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, brace));
    if (mask != 0) return in + __builtin_ctz(static_cast<unsigned>(mask));
    in += 16;
  }
#endif
  const void* found = std::memchr(in, '{', static_cast<std::size_t>(end - in));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

/// The first byte in [`in`, `end`) that is not "{", or `end`: the end of a
/// run of "{"s, which can be as long as a line.
inline const char* skip_braces(const char* in, const char* end) {
#if defined(__SSE2__)
  const __m128i brace = _mm_set1_epi8('{');
  while (end - in >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto others =
        static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, brace))) & 0xFFFFu;
    if (others != 0) return in + __builtin_ctz(others);
    in += 16;
  }
#endif
  while (in < end && *in == '{') ++in;
  return in;
}

#if defined(__SSE2__)
/// One bit for each of the 64 bytes at `block`, set where the byte is "{":
/// bit i for `block[i]`. When there is none, and `out` is not nullptr, the
/// 64 bytes are copied to `out` on the way: plain text is then looked at
/// and copied in one go.
inline std::uint64_t braces_in_64_bytes(const char* block, char* out = nullptr) {
  const __m128i brace = _mm_set1_epi8('{');
  const auto* from = reinterpret_cast<const __m128i*>(block);
  const __m128i bytes_a = _mm_loadu_si128(from);
  const __m128i bytes_b = _mm_loadu_si128(from + 1);
  const __m128i bytes_c = _mm_loadu_si128(from + 2);
  const __m128i bytes_d = _mm_loadu_si128(from + 3);
  const __m128i a = _mm_cmpeq_epi8(bytes_a, brace);
  const __m128i b = _mm_cmpeq_epi8(bytes_b, brace);
  const __m128i c = _mm_cmpeq_epi8(bytes_c, brace);
  const __m128i d = _mm_cmpeq_epi8(bytes_d, brace);
  // Most blocks of a plain document hold no "{": one test says so.
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
    if (out != nullptr) {
      auto* to = reinterpret_cast<__m128i*>(out);
      _mm_storeu_si128(to, bytes_a);
      _mm_storeu_si128(to + 1, bytes_b);
      _mm_storeu_si128(to + 2, bytes_c);
      _mm_storeu_si128(to + 3, bytes_d);
    }
    return 0;
  }
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}
#endif

/// Copies [`from`, `to`) to `out` and moves `out` behind it. The copy moves
/// 64 bytes at least when the text has them, which may write up to 63 bytes
/// more behind it: `out` must have room for as many bytes as lie between
/// `from` and `end`, the end of the text, and lie wholly apart from the text.
inline void copy_kept(const char* from, const char* to, const char* end, char*& out) {
  const auto count = static_cast<std::size_t>(to - from);
#if defined(__SSE2__)
  // Between codes the stretches are short and of every length: a fixed move
  // costs less than a branch on the length that goes wrong half the time.
  if (end - from >= 32) {
    const auto* source = reinterpret_cast<const __m128i*>(from);
    const __m128i a = _mm_loadu_si128(source);
    const __m128i b = _mm_loadu_si128(source + 1);
    auto* target = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(target, a);
    _mm_storeu_si128(target + 1, b);
    if (count > 32) std::memcpy(out + 32, from + 32, count - 32);
    out += count;
    return;
  }
#else
  (void)end;
#endif
  std::memcpy(out, from, count);
  out += count;
}

}  // namespace decurly
