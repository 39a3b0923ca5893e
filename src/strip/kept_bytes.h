#pragma once

#include <cstdint>

#include "core/byte_search.h"

namespace decurly {

// Where many "{"s and codes go from a block of 64 bytes, the bytes that
// stay are moved together in eight byte shuffles, whatever their number and
// places, rather than copied stretch by stretch with a jump at each end.

#if defined(DECURLY_BYTE_SHUFFLES)
/// For each eight bits of a mask of bytes that stay: where each byte that
/// stays of the eight comes from, in order (0x80, which makes nought, for
/// the rest), and how many stay.
struct KeptOfEight {
  alignas(16) unsigned char from[256][8];
  unsigned char count[256];
};

constexpr KeptOfEight make_kept_of_eight() {
  KeptOfEight kept{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned count = 0;
    for (unsigned byte = 0; byte < 8; ++byte) {
      if ((mask >> byte & 1) != 0) kept.from[mask][count++] = static_cast<unsigned char>(byte);
    }
    kept.count[mask] = static_cast<unsigned char>(count);
    while (count < 8) kept.from[mask][count++] = 0x80;
  }
  return kept;
}

inline constexpr KeptOfEight kKeptOfEight = make_kept_of_eight();

/// Writes the bytes of the 64 at `block` that `keep` has a bit for (bit i
/// for `block[i]`) to `out`, in their order, and returns the end of what it
/// wrote. Writes up to eight bytes past that end. Only for a processor with
/// byte shuffles (`byte_shuffles_available`).
[[gnu::target("ssse3")]] inline char* kept_of_64(const char* block, std::uint64_t keep, char* out) {
  for (int sixteen = 0; sixteen < 64; sixteen += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + sixteen));
    const unsigned low = (keep >> sixteen) & 0xFFu;
    const unsigned high = (keep >> (sixteen + 8)) & 0xFFu;
    // The high eight take their bytes from the high half: 0x80 + 8 still
    // makes nought.
    const __m128i from = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptOfEight.from[low])),
        _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptOfEight.from[high])),
                     _mm_set1_epi8(8)));
    const __m128i moved = _mm_shuffle_epi8(bytes, from);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), moved);
    out += kKeptOfEight.count[low];
    // The high half stored as the low one: a store of the high half through
    // a double would need eight-byte alignment.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(moved, moved));
    out += kKeptOfEight.count[high];
  }
  return out;
}
#endif

}  // namespace decurly
