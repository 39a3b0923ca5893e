#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_search.h"

namespace decurly {

// Finding the "{"s is most of the stripper's work on text with many codes:
// they are often only a few bytes apart, so they are looked for many bytes
// at a time, inline, with the vector search of byte_search.h.

/// The first "{" in [`in`, `end`), or `end` when there is none.
inline const char* find_brace(const char* in, const char* end) { return find_byte(in, end, '{'); }

/// The first byte in [`in`, `end`) that is not "{", or `end`: the end of a
/// run of "{"s, which can be as long as a line.
inline const char* skip_braces(const char* in, const char* end) {
#if defined(__SSE2__)
  for (; end - in >= 16; in += 16) {
    const unsigned others = ~SixteenBytes(in).equal_to('{').bits() & 0xFFFFu;
    if (others != 0) return in + __builtin_ctz(others);
  }
#endif
  while (in < end && *in == '{') ++in;
  return in;
}

#if defined(__SSE2__)
/// The bits of four 16-byte matches, in the order of their bytes.
inline std::uint64_t bits_of_64(ByteMatches a, ByteMatches b, ByteMatches c, ByteMatches d) {
  return std::uint64_t{a.bits()} | std::uint64_t{b.bits()} << 16 | std::uint64_t{c.bits()} << 32 |
         std::uint64_t{d.bits()} << 48;
}

/// One bit for each of the 64 bytes at `block`, set where the byte is "{":
/// bit i for `block[i]`. When there is none, and `out` is not nullptr, the
/// 64 bytes are copied to `out` on the way: plain text is then looked at
/// and copied in one go.
inline std::uint64_t braces_in_64_bytes(const char* block, char* out = nullptr) {
  const SixteenBytes bytes_a(block);
  const SixteenBytes bytes_b(block + 16);
  const SixteenBytes bytes_c(block + 32);
  const SixteenBytes bytes_d(block + 48);
  const ByteMatches a = bytes_a.equal_to('{');
  const ByteMatches b = bytes_b.equal_to('{');
  const ByteMatches c = bytes_c.equal_to('{');
  const ByteMatches d = bytes_d.equal_to('{');
  // Most blocks of a plain document hold no "{": one test says so.
  if ((a | b | c | d).bits() == 0) {
    if (out != nullptr) {
      bytes_a.store(out);
      bytes_b.store(out + 16);
      bytes_c.store(out + 32);
      bytes_d.store(out + 48);
    }
    return 0;
  }
  return bits_of_64(a, b, c, d);
}

/// The same, and each "{" counted in `counts`.
inline std::uint64_t braces_in_64_bytes(const char* block, LaneCounts& counts) {
  const ByteMatches a = SixteenBytes(block).equal_to('{');
  const ByteMatches b = SixteenBytes(block + 16).equal_to('{');
  const ByteMatches c = SixteenBytes(block + 32).equal_to('{');
  const ByteMatches d = SixteenBytes(block + 48).equal_to('{');
  counts.add(a);
  counts.add(b);
  counts.add(c);
  counts.add(d);
  return bits_of_64(a, b, c, d);
}
#endif

#if defined(__SSE2__)
/// Copies [`from`, `to`) to `out` and moves `out` behind it, where the 32
/// bytes at `to` can be read too. The copy moves whole blocks of 32 or 64
/// bytes when the stretch has no more, which may write up to 31 bytes more
/// behind it: `out` must have room for the bytes from `from` to 32 bytes
/// behind `to`, and lie wholly apart from the text.
inline void copy_stretch(const char* from, const char* to, char*& out) {
  const auto count = static_cast<std::size_t>(to - from);
  // Between codes the stretches are short and of every length: a fixed move
  // costs less than a branch on the length that goes wrong half the time.
  SixteenBytes(from).store(out);
  SixteenBytes(from + 16).store(out + 16);
  if (count > 32) [[unlikely]] {
    if (count <= 64) {
      SixteenBytes(from + 32).store(out + 32);
      SixteenBytes(from + 48).store(out + 48);
    } else {
      std::memcpy(out + 32, from + 32, count - 32);
    }
  }
  out += count;
}
#endif

/// Copies [`from`, `to`) to `out` and moves `out` behind it. `out` must
/// have room for as many bytes as lie between `from` and `end`, the end of
/// the text, and lie wholly apart from the text: the copy may write bytes
/// behind the stretch, up to where the text ends.
inline void copy_kept(const char* from, const char* to, const char* end, char*& out) {
#if defined(__SSE2__)
  if (end - to >= 32) {
    copy_stretch(from, to, out);
    return;
  }
#else
  (void)end;
#endif
  const auto count = static_cast<std::size_t>(to - from);
  std::memcpy(out, from, count);
  out += count;
}

}  // namespace decurly
