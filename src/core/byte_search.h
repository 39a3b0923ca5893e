#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Byte shuffles, in functions made for the processors that have them, which
// are chosen while decurly runs.
#include <tmmintrin.h>
#define DECURLY_BYTE_SHUFFLES 1
// Thirty-two bytes at a time, the same way.
#include <immintrin.h>
#define DECURLY_WIDE_VECTORS 1
#endif
#endif

namespace decurly {

// The one home of decurly's vector code, shared by the stripper (its "{"s),
// the line rules (line ends, their count, Ctrl-Z) and the console (its
// printable text): sixteen bytes are looked at in one step, inline, where a
// call of memchr for each of many close finds would cost more than the
// search. Without SSE2, find_byte asks memchr and the callers of the
// sixteen-byte look go byte by byte.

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
  friend class LaneCounts;
  __m128i lanes_;
};

/// Matches counted lane by lane, each lane up to kMost times, and added up
/// only when asked: counting costs one step for sixteen bytes.
class LaneCounts {
 public:
  /// How many matches each lane can count; more wrap round to nought.
  static constexpr int kMost = 255;
  /// One more for each lane that matched.
  void add(ByteMatches matches) { lanes_ = _mm_sub_epi8(lanes_, matches.lanes_); }
  /// The counts of all sixteen lanes added up.
  std::size_t total() const {
    const __m128i sums = _mm_sad_epu8(lanes_, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }

 private:
  __m128i lanes_ = _mm_setzero_si128();
};

/// The sixteen bytes at `at`, read at once (all sixteen must be readable).
class SixteenBytes {
 public:
  explicit SixteenBytes(const char* at)
      : bytes_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))) {}
  ByteMatches equal_to(char byte) const {
    return ByteMatches(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8(byte)));
  }
  /// The bytes from `low` to `high`, both included, as unsigned values;
  /// `high` - `low` below 255.
  ByteMatches between(unsigned char low, unsigned char high) const {
    // Shifted so that `low` becomes the lowest signed byte, the bytes of the
    // range are those below the lowest plus the range's length.
    const __m128i shifted = _mm_add_epi8(bytes_, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return ByteMatches(
        _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + (high - low + 1)))));
  }
  /// Writes the sixteen bytes to `to`.
  void store(char* to) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes_); }

 private:
  __m128i bytes_;
};

/// Writes `first` and `second` in turn sixteen times: 32 bytes at `to`.
inline void store_sixteen_pairs(char first, char second, char* to) {
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(firsts, seconds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(firsts, seconds));
}
#endif

/// True when this processor has the byte shuffles (SSSE3) of the functions
/// made for them: asked once, and the one place where decurly asks.
bool byte_shuffles_available();

/// True when this processor has the 32-byte vectors (AVX2) of the functions
/// made for them, asked in the same place.
bool wide_vectors_available();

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

/// Copies `count` bytes from `in` to `out`, which do not overlap: what
/// memcpy does, sixteen bytes at a time. The C library's memcpy moves large
/// pieces with the processor's string move, which on some processors takes
/// over ten times as long when `out` lies a few bytes past `in` within a
/// page of 4 KiB (measured: 100 against 7 ms per 256 MiB); such pieces come
/// wherever lines are gathered behind others.
inline void copy_bytes(char* out, const char* in, std::size_t count) {
#if defined(__SSE2__)
  for (; count >= 64; count -= 64, in += 64, out += 64) {
    const SixteenBytes a(in), b(in + 16), c(in + 32), d(in + 48);
    a.store(out);
    b.store(out + 16);
    c.store(out + 32);
    d.store(out + 48);
  }
  for (; count >= 16; count -= 16, in += 16, out += 16) SixteenBytes(in).store(out);
#endif
  if (count > 0) std::memcpy(out, in, count);
}

}  // namespace decurly
