#include "conversion/line_batch.h"

#include <algorithm>
#include <cstring>

#include "core/byte_search.h"
#include "files/input_stream.h"
#include "files/line_end_bytes.h"
#include "strip/strip_codes.h"

namespace decurly {

namespace {

/// The start of the first line in [`bytes`, `end`) longer than kTextLimit,
/// or `end`. Every line but the last ends inside the range.
const char* first_line_too_long(const char* bytes, const char* end) {
  const char* line = bytes;
  // Within any kTextLimit + 1 bytes from the start of a line that is not
  // too long lies its CR; the last CR there starts a line behind it.
  while (static_cast<std::size_t>(end - line) > kTextLimit) {
    const char* cr = last_carriage_return(line, line + kTextLimit + 1);
    if (cr == nullptr) return line;
    line = cr + 1;
    if (line < end && *line == kLineFeed) ++line;
  }
  return end;
}

#if defined(__SSE2__)
/// The sixteen bytes at `in` moved to `out`, an LF behind each CR that
/// `lone` has a bit for; returns the end of what they make. May write up to
/// sixteen bytes past it, and read up to fifteen past the sixteen.
using SixteenWithLineFeeds = char* (*)(const char* in, unsigned lone, char* out);

/// Piece by piece: each piece up to a lone CR is moved sixteen bytes at a
/// time, with the LF behind it.
char* sixteen_piece_by_piece(const char* in, unsigned lone, char* out) {
  const char* piece = in;
  for (; lone != 0; lone &= lone - 1) {
    const char* const line_end = in + static_cast<unsigned>(__builtin_ctz(lone)) + 1;
    SixteenBytes(piece).store(out);
    out += line_end - piece;
    *out++ = kLineFeed;
    piece = line_end;
  }
  SixteenBytes(piece).store(out);
  return out + (in + 16 - piece);
}

#if defined(DECURLY_BYTE_SHUFFLES)
/// For each eight bytes with lone CRs where `lone`'s eight bits say: where
/// each byte they make comes from (an LF marked by 0x10 on its CR's place;
/// 0x80 for none), and how many they make.
struct LineFeedSpread {
  alignas(16) unsigned char from[256][16];
  unsigned char length[256];
};

constexpr LineFeedSpread make_line_feed_spread() {
  LineFeedSpread spread{};
  for (unsigned lone = 0; lone < 256; ++lone) {
    unsigned made = 0;
    for (unsigned byte = 0; byte < 8; ++byte) {
      spread.from[lone][made++] = static_cast<unsigned char>(byte);
      if ((lone >> byte & 1) != 0)
        spread.from[lone][made++] = static_cast<unsigned char>(0x10 | byte);
    }
    spread.length[lone] = static_cast<unsigned char>(made);
    while (made < 16) spread.from[lone][made++] = 0x80;
  }
  return spread;
}

constexpr LineFeedSpread kLineFeedSpread = make_line_feed_spread();

/// The bytes moved by `from`, with an LF where `from` marks one.
inline __m128i with_line_feeds(__m128i moved, __m128i from) {
  const __m128i mark = _mm_set1_epi8(0x10);
  const __m128i is_lf = _mm_cmpeq_epi8(_mm_and_si128(from, mark), mark);
  return _mm_sub_epi8(moved, _mm_and_si128(is_lf, _mm_set1_epi8(kCarriageReturn - kLineFeed)));
}

/// In two byte shuffles, of eight bytes each, however many lone CRs there are.
__attribute__((target("ssse3"))) char* sixteen_shuffled(const char* in, unsigned lone, char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const auto from_table = [](unsigned eight) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kLineFeedSpread.from[eight]));
  };
  const __m128i low = from_table(lone & 0xFFu);
  // The high eight bytes are bytes 8 to 15: 0x80 + 8 still makes nought.
  const __m128i high = _mm_add_epi8(from_table(lone >> 8), _mm_set1_epi8(8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   with_line_feeds(_mm_shuffle_epi8(bytes, low), low));
  out += kLineFeedSpread.length[lone & 0xFFu];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   with_line_feeds(_mm_shuffle_epi8(bytes, high), high));
  return out + kLineFeedSpread.length[lone >> 8];
}
#endif
#endif

/// `with_crlf_line_ends`, with the sixteen bytes that hold lone CRs moved by
/// `kSixteenWithLineFeeds`: sixteen bytes at a time, so that lines of a
/// byte or two cost little more than long ones.
template <
#if defined(__SSE2__)
    SixteenWithLineFeeds kSixteenWithLineFeeds
#else
    int kNone
#endif
    >
[[gnu::always_inline]] inline MadeCrlf with_crlf_line_ends_by(const char* in, const char* limit,
                                                              const char* end, char* out,
                                                              std::size_t& line_ends) {
#if defined(__SSE2__)
  LaneCounts crs;
  int counted = 0;
  // Sixteen bytes with lone CRs may be read, and written, up to fifteen
  // bytes past. Those with a "{" are left to the bytes one by one below,
  // which stop at it.
  for (; limit - in > 32; in += 16) {
    if (++counted == LaneCounts::kMost) {
      line_ends += crs.total();
      crs = LaneCounts();
      counted = 0;
    }
    const SixteenBytes here(in);
    const ByteMatches is_cr = here.equal_to(kCarriageReturn);
    const unsigned lone = is_cr.but_not(SixteenBytes(in + 1).equal_to(kLineFeed)).bits();
    if (here.equal_to('{').bits() != 0) break;
    crs.add(is_cr);
    if (lone == 0xFFFF) {
      // Sixteen lines of no byte.
      store_sixteen_pairs(kCarriageReturn, kLineFeed, out);
      out += 32;
    } else {
      out = kSixteenWithLineFeeds(in, lone, out);
    }
  }
  line_ends += crs.total();
#endif
  for (; in < limit && *in != '{'; ++in) {
    *out++ = *in;
    if (*in != kCarriageReturn) continue;
    ++line_ends;
    if (in + 1 == end || in[1] != kLineFeed) *out++ = kLineFeed;
  }
  return {in, out};
}

#if defined(__SSE2__)
MadeCrlf with_crlf_line_ends_piece_by_piece(const char* in, const char* limit, const char* end,
                                            char* out, std::size_t& line_ends) {
  return with_crlf_line_ends_by<sixteen_piece_by_piece>(in, limit, end, out, line_ends);
}
#if defined(DECURLY_BYTE_SHUFFLES)
__attribute__((target("ssse3"))) MadeCrlf with_crlf_line_ends_shuffled(const char* in,
                                                                       const char* limit,
                                                                       const char* end, char* out,
                                                                       std::size_t& line_ends) {
  return with_crlf_line_ends_by<sixteen_shuffled>(in, limit, end, out, line_ends);
}
#endif
#endif

}  // namespace

MadeCrlf with_crlf_line_ends(const char* in, const char* limit, const char* end, char* out,
                             std::size_t& line_ends, LineEndMoves moves) {
#if defined(__SSE2__)
#if defined(DECURLY_BYTE_SHUFFLES)
  if (moves != LineEndMoves::kSixteenBytes && byte_shuffles_available()) {
    return with_crlf_line_ends_shuffled(in, limit, end, out, line_ends);
  }
#endif
  return with_crlf_line_ends_piece_by_piece(in, limit, end, out, line_ends);
#else
  return with_crlf_line_ends_by<0>(in, limit, end, out, line_ends);
#endif
}

namespace {

/// Copies the bytes from `in` to `end` to `out`, where there is room for
/// them, and returns how many: lines that need no change.
std::size_t copy_as_they_are(const char* in, const char* end, char* out) {
  const auto count = static_cast<std::size_t>(end - in);
  copy_bytes(out, in, count);
  return count;
}

/// The same for lines that were copied already: only their length.
std::size_t copied_already(const char* in, const char* end, char*) {
  return static_cast<std::size_t>(end - in);
}

/// The lines from `in` to `end` stripped into `out`.
std::size_t stripped(const char* in, const char* end, char* out) {
  return strip_codes(in, static_cast<std::size_t>(end - in), out);
}

/// True when the bytes from `bytes` to `end`, which are not empty, end in a CR or a CR LF.
bool ends_in_a_line_end(const char* bytes, const char* end) {
  return end[-1] == kCarriageReturn ||
         (end[-1] == kLineFeed && end - bytes >= 2 && end[-2] == kCarriageReturn);
}

/// Makes `out` hold at least `size` bytes.
void make_room(std::vector<char>& out, std::size_t size) {
  if (out.size() >= size) return;
  // Growing by a quarter keeps reallocations few; only what is asked for is
  // filled, so the rest never becomes resident memory.
  if (out.capacity() < size) out.reserve(size + size / 4);
  out.resize(size);
}

}  // namespace

std::size_t end_of_whole_lines(const char* bytes, std::size_t count) {
  if (count < 2) return 0;
  const char* cr = last_carriage_return(bytes, bytes + count - 1);
  if (cr == nullptr) return 0;
  return static_cast<std::size_t>(cr - bytes) + (cr[1] == kLineFeed ? 2 : 1);
}

std::size_t end_of_first_line(const char* bytes, std::size_t count) {
  if (count < 2) return 0;
  const auto* cr = static_cast<const char*>(std::memchr(bytes, kCarriageReturn, count - 1));
  if (cr == nullptr) return 0;
  return static_cast<std::size_t>(cr - bytes) + (cr[1] == kLineFeed ? 2 : 1);
}

std::size_t length_before_ctrl_z(const char* bytes, std::size_t count) {
  const auto* ctrl_z = static_cast<const char*>(std::memchr(bytes, kCtrlZ, count));
  return ctrl_z != nullptr ? static_cast<std::size_t>(ctrl_z - bytes) : count;
}

namespace {

/// The set bits of a 16-bit mask.
std::size_t bits_of(unsigned mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

/// The first "{" or lone CR in [`at`, `limit`): a CR with no LF behind it
/// in a batch that ends at `end`, one as its last byte included. `limit`
/// when there is none. Adds the CRs before it to `line_ends`. Without
/// `kBraces`, only the first lone CR. With `kCopies`, the bytes before it
/// are copied to `copy_to` on the way, in the same look, and a few more
/// up to `limit`. With `kFindsCtrlZ`, a Ctrl-Z is found as well.
template <bool kBraces = true, bool kCopies = false, bool kFindsCtrlZ = false>
const char* first_brace_or_lone_cr(const char* at, const char* limit, const char* end,
                                   std::size_t& line_ends, char* copy_to = nullptr) {
  char* to = copy_to;  // where the byte at `at` goes
#if defined(__SSE2__)
  // The look at the byte behind each CR stops one byte short of the end.
  const std::ptrdiff_t blocks = std::min((limit - at) / 16, (end - at - 1) / 16);
  // The CRs of the sixteen bytes at `from`, and of those the lone ones,
  // with the "{"s.
  const auto crs_at = [](const char* from) { return SixteenBytes(from).equal_to(kCarriageReturn); };
  const auto found_at = [](const char* from, ByteMatches is_cr) {
    const ByteMatches lone = is_cr.but_not(SixteenBytes(from + 1).equal_to(kLineFeed));
    const ByteMatches found = kBraces ? lone | SixteenBytes(from).equal_to('{') : lone;
    return kFindsCtrlZ ? found | SixteenBytes(from).equal_to(kCtrlZ) : found;
  };
  // Chunks of whole 64-byte blocks: each lane counts a CR a block at most.
  constexpr std::ptrdiff_t kChunk = 64 * (LaneCounts::kMost / 4);
  for (const char* const last = at + 16 * blocks; at < last;) {
    const char* const chunk_end = std::min(last, at + kChunk);
    LaneCounts crs;
    // Most 64-byte blocks hold none: one test says so.
    for (; chunk_end - at >= 64; at += 64) {
      const ByteMatches a = crs_at(at), b = crs_at(at + 16), c = crs_at(at + 32),
                        d = crs_at(at + 48);
      if ((found_at(at, a) | found_at(at + 16, b) | found_at(at + 32, c) | found_at(at + 48, d))
              .bits() != 0) {
        break;  // found again sixteen bytes at a time
      }
      if constexpr (kCopies) {
        SixteenBytes(at).store(to);
        SixteenBytes(at + 16).store(to + 16);
        SixteenBytes(at + 32).store(to + 32);
        SixteenBytes(at + 48).store(to + 48);
        to += 64;
      }
      crs.add(a);
      crs.add(b);
      crs.add(c);
      crs.add(d);
    }
    for (; at < chunk_end; at += 16) {
      const ByteMatches is_cr = crs_at(at);
      if constexpr (kCopies) {
        SixteenBytes(at).store(to);
        to += 16;
      }
      if (const unsigned found = found_at(at, is_cr).bits(); found != 0) {
        const unsigned before = (1u << __builtin_ctz(found)) - 1;
        line_ends += crs.total() + bits_of(is_cr.bits() & before);
        return at + __builtin_ctz(found);
      }
      crs.add(is_cr);
    }
    line_ends += crs.total();
  }
#endif
  for (; at < limit; ++at) {
    if (kBraces && *at == '{') return at;
    if (kFindsCtrlZ && *at == kCtrlZ) return at;
    if constexpr (kCopies) *to++ = *at;
    if (*at == kCarriageReturn) {
      if (at + 1 == end || at[1] != kLineFeed) return at;
      ++line_ends;
    }
  }
  return limit;
}

#if defined(DECURLY_WIDE_VECTORS)
// Thirty-two bytes at a time, in functions only a processor that has the
// steps calls (see `wide_vectors_available`).
__attribute__((target("avx2"))) inline __m256i wide_load(const char* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) inline __m256i wide_equal(__m256i bytes, char byte) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte));
}

/// The counts of all 32 lanes added up.
__attribute__((target("avx2"))) inline std::size_t wide_total(__m256i counts) {
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  const __m128i halves =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
}

/// The same as `first_brace_or_lone_cr` with `kFindsCtrlZ`, 64 bytes at a
/// time in two looks of 32, as far as it finds none: lines that stay as they
/// are, most of most text, cost half the steps.
__attribute__((target("avx2"))) const char* first_change_wide(const char* at, const char* limit,
                                                              const char* end,
                                                              std::size_t& line_ends) {
  // The look at the byte behind each CR stops one byte short of the end.
  const std::ptrdiff_t blocks = std::min((limit - at) / 64, (end - at - 1) / 64);
  // Each lane counts two CRs a block at most, up to 255.
  constexpr std::ptrdiff_t kChunk = 64 * (LaneCounts::kMost / 2);
  for (const char* const last = at + 64 * blocks; at < last;) {
    const char* const chunk_end = std::min(last, at + kChunk);
    __m256i crs = _mm256_setzero_si256();
    for (; at < chunk_end; at += 64) {
      const __m256i low = wide_load(at);
      const __m256i high = wide_load(at + 32);
      const __m256i low_crs = wide_equal(low, kCarriageReturn);
      const __m256i high_crs = wide_equal(high, kCarriageReturn);
      const __m256i lone =
          _mm256_or_si256(_mm256_andnot_si256(wide_equal(wide_load(at + 1), kLineFeed), low_crs),
                          _mm256_andnot_si256(wide_equal(wide_load(at + 33), kLineFeed), high_crs));
      const __m256i others =
          _mm256_or_si256(_mm256_or_si256(wide_equal(low, '{'), wide_equal(high, '{')),
                          _mm256_or_si256(wide_equal(low, kCtrlZ), wide_equal(high, kCtrlZ)));
      const __m256i found = _mm256_or_si256(lone, others);
      if (!_mm256_testz_si256(found, found)) break;  // found again sixteen bytes at a time
      crs = _mm256_sub_epi8(_mm256_sub_epi8(crs, low_crs), high_crs);
    }
    line_ends += wide_total(crs);
    if (at < chunk_end) break;
  }
  return first_brace_or_lone_cr<true, false, true>(at, limit, end, line_ends);
}

#endif

/// The first "{", lone CR or Ctrl-Z in [`at`, `limit`) of a batch that ends
/// at `end`, looked for `width` bytes at a time, as `first_brace_or_lone_cr`
/// finds it.
const char* first_change(const char* at, const char* limit, const char* end, std::size_t& line_ends,
                         ScanWidth width) {
#if defined(DECURLY_WIDE_VECTORS)
  if (width == ScanWidth::kWidest && wide_vectors_available()) {
    return first_change_wide(at, limit, end, line_ends);
  }
#else
  (void)width;
#endif
  return first_brace_or_lone_cr<true, false, true>(at, limit, end, line_ends);
}

/// The start of the line of the first "{", lone CR or Ctrl-Z in [`at`,
/// `limit`), `at` being the start of a line, or `limit` when there is none.
/// Every CR before it is in a CR LF and ends a line before it: adds them to
/// `line_ends`.
const char* start_of_first_change(const char* at, const char* limit, const char* end,
                                  std::size_t& line_ends, ScanWidth width) {
  const char* const found = first_change(at, limit, end, line_ends, width);
  if (found == limit) return limit;
  const char* const cr = last_carriage_return(at, found);
  return cr == nullptr ? at : cr + 2;
}

/// The last "{" or lone CR in [`from`, `to`) of a batch that ends at `end`,
/// or nullptr: the same bytes as `first_brace_or_lone_cr` finds, from the back.
const char* last_brace_or_lone_cr(const char* from, const char* to, const char* end) {
  const char* at = to;
#if defined(__SSE2__)
  // The block before `at`, with the byte behind each of its bytes.
  for (; at - from >= 16 && at < end; at -= 16) {
    const SixteenBytes here(at - 16);
    const ByteMatches lone =
        here.equal_to(kCarriageReturn).but_not(SixteenBytes(at - 15).equal_to(kLineFeed));
    if (const unsigned found = (lone | here.equal_to('{')).bits(); found != 0) {
      return at - 16 + (31 - __builtin_clz(found));
    }
  }
#endif
  while (at > from) {
    --at;
    if (*at == '{') return at;
    if (*at == kCarriageReturn && (at + 1 == end || at[1] != kLineFeed)) return at;
  }
  return nullptr;
}

/// Where the lines from `bytes` to `end` stop being their own conversion:
/// at a line longer than kTextLimit, or, when `ends_the_data`, at a last
/// line that does not end in CR LF.
const char* end_of_lines_that_can_stay(const char* bytes, const char* end, bool ends_the_data) {
  const char* limit = first_line_too_long(bytes, end);
  if (ends_the_data && limit == end &&
      !(end - bytes >= 2 && end[-2] == kCarriageReturn && end[-1] == kLineFeed)) {
    const char* cr = last_carriage_return(bytes, end);
    limit = cr == nullptr ? bytes : cr + 1 + (cr + 1 < end && cr[1] == kLineFeed);
  }
  return limit;
}

}  // namespace

bool stays_as_it_is(const char* bytes, std::size_t count, bool ends_the_data) {
  const char* const end = bytes + count;
  const char* const limit = end_of_lines_that_can_stay(bytes, end, ends_the_data);
  std::size_t line_ends = 0;
  return limit == end && first_brace_or_lone_cr(bytes, end, end, line_ends) == end;
}

BatchPiece lines_that_stay(const char* bytes, std::size_t count, bool ends_the_data) {
  const char* const end = bytes + count;
  // The first change is looked for first, and the lengths of the lines only
  // before it: the bytes behind it are converted, which finds a line too
  // long there, and a look at every line of a block for each piece would
  // cost more than the block's conversion on long lines.
  // A Ctrl-Z, where the data ends, makes its line one that changes: the
  // caller finds it there (see `convert_on_one_thread`).
  std::size_t line_ends = 0;
  const char* const before_it =
      start_of_first_change(bytes, end, end, line_ends, ScanWidth::kWidest);
  const char* const limit =
      end_of_lines_that_can_stay(bytes, before_it, ends_the_data && before_it == end);
  if (limit < before_it) {
    // Every CR before a line too long, or before the last line, is in a CR LF.
    line_ends = 0;
    first_brace_or_lone_cr(bytes, limit, end, line_ends);
  }
  return {static_cast<std::size_t>(limit - bytes), true, line_ends};
}

std::size_t lines_at_once(const char* bytes, std::size_t count) {
  if (count <= InputStream::kLinesAtATime) return count;
  // The first line end is looked for first: a long line is then looked at
  // once, forward, and the look back for the last line end of the lines
  // that fit goes no further back than it.
  const auto* cr = static_cast<const char*>(
      std::memchr(bytes, kCarriageReturn, std::min(count - 1, kLongestStretch)));
  if (cr == nullptr) return std::min(count, kLongestStretch);
  if (cr < bytes + InputStream::kLinesAtATime) {
    cr = find_last_byte(cr, bytes + InputStream::kLinesAtATime, kCarriageReturn);
  }
  return static_cast<std::size_t>(cr - bytes) + (cr[1] == kLineFeed ? 2 : 1);
}

std::size_t split_line_batch(const char* bytes, std::size_t count, bool ends_the_data,
                             BatchPiece* pieces, std::size_t most, ScanWidth width) {
  const char* const end = bytes + count;
  const char* const limit = end_of_lines_that_can_stay(bytes, end, ends_the_data);
  // The start of the first line from `at` on that changes: the line of the
  // first "{", lone CR or Ctrl-Z, or `limit`. Every CR before that one is in a CR LF,
  // and ends one of the lines before it, which `line_ends` counts.
  std::size_t line_ends = 0;
  const auto next_change = [&](const char* at) {
    line_ends = 0;
    return start_of_first_change(at, limit, end, line_ends, width);
  };
  // Behind the line end of the line that starts at `line`, which changes.
  const auto end_of_changed_line = [&](const char* line) {
    if (line == limit) return end;  // the rest cannot stay
    const auto* cr = static_cast<const char*>(
        std::memchr(line, kCarriageReturn, static_cast<std::size_t>(end - line)));
    if (cr == nullptr) return end;
    return cr + 1 + (cr + 1 < end && cr[1] == kLineFeed);
  };
  std::size_t made = 0;
  for (const char* at = bytes; at < end;) {
    const char* change = next_change(at);
    const bool whole = at == bytes && change == end;
    if ((whole || static_cast<std::size_t>(change - at) >= kShortestCopy) && made + 1 < most) {
      pieces[made++] = {static_cast<std::size_t>(change - at), true, line_ends};
      at = change;
      if (at == end) break;
    }
    // The lines that change, with the runs between them too short to be
    // copied on their own; the last piece there is room for takes the rest.
    const char* piece_end = made + 1 < most ? end_of_changed_line(change) : end;
    while (piece_end < end) {
      const char* const next = next_change(piece_end);
      if (static_cast<std::size_t>(next - piece_end) >= kShortestCopy) break;
      if (next == limit) {
        piece_end = end;
        break;
      }
      // The next change is near: no run long enough to copy can start
      // before the last change within a copy's length of it, which is
      // found from the back, so that lines that all change cost little.
      // (The change in the line at `next` may lie further on, in a long line.)
      const char* const reach = std::min(limit, next + kShortestCopy);
      const char* const last = last_brace_or_lone_cr(next, reach, end);
      piece_end = end_of_changed_line(last != nullptr ? last : next);
    }
    pieces[made++] = {static_cast<std::size_t>(piece_end - at), false};
    at = piece_end;
  }
  return made;
}

SplitBatch split_line_batch_to_ctrl_z(const char* bytes, std::size_t count, bool ends_the_data,
                                      BatchPiece* pieces, std::size_t most, ScanWidth width) {
  const std::size_t made = split_line_batch(bytes, count, ends_the_data, pieces, most, width);
  // A Ctrl-Z makes its line one that changes: only the pieces that change,
  // which are converted and so looked at again anyway, can hold one.
  std::size_t at = 0;
  for (std::size_t i = 0; i < made; ++i) {
    if (!pieces[i].stays) {
      if (const auto* ctrl_z =
              static_cast<const char*>(std::memchr(bytes + at, kCtrlZ, pieces[i].length))) {
        const auto length = static_cast<std::size_t>(ctrl_z - bytes);
        return {split_line_batch(bytes, length, true, pieces, most, width), length};
      }
    }
    at += pieces[i].length;
  }
  return {made, count};
}

namespace {

/// Room that grows with what is made in it. Lines that stay as they are
/// are copied once they are known to: room asked for them beforehand, and
/// then for their line ends made CR LF, would grow it twice, and each step
/// would stay in the resident memory.
struct GrowingRoom {
  static constexpr bool kCopiesAsItLooks = false;
  std::vector<char>& out;
  std::size_t at;  ///< where the room starts in `out`
  char* at_least(std::size_t size) {
    make_room(out, at + size);
    return out.data() + at;
  }
};

/// Room that was made large enough beforehand: the lines are copied in the
/// same look that finds whether they stay as they are.
struct FixedRoom {
  static constexpr bool kCopiesAsItLooks = true;
  char* out;
  char* at_least(std::size_t) const { return out; }
};

// Closer together than this, lone CRs are best made CR LF in one go; further
// apart, the lines between them are stripped as a stretch.
constexpr std::size_t kCloseLoneCrs = 64;

template <typename Room>
ConvertedBatch convert_lines_into(const char* bytes, std::size_t count, bool ends_the_data,
                                  Room room) {
  const char* const end = first_line_too_long(bytes, bytes + count);
  std::size_t made = 0;
  std::size_t lines = 0;
  for (const char* piece = bytes; piece < end;) {
    // The first look goes as far as the first "{" too: lines with none,
    // most lines of most text, are then copied as they are instead of
    // being looked at again by the stripper.
    std::size_t crs = 0;  // before the lone CR
    const char* lone_cr = first_brace_or_lone_cr<true, Room::kCopiesAsItLooks>(
        piece, end, end, crs, room.at_least(made) + made);
    const bool has_brace = lone_cr < end && *lone_cr == '{';
    if (has_brace) lone_cr = first_brace_or_lone_cr<false>(lone_cr, end, end, crs);
    if (static_cast<std::size_t>(lone_cr - piece) < kCloseLoneCrs) {
      // Lone CRs close together: the lines up to the next "{" only get
      // their line ends made CR LF, many at a time, however short they are;
      // so does the last line when it has none, at the end of the data.
      // Room is asked for all the rest at once: a buffer grown step by step
      // leaves the memory of each step resident.
      char* const from = room.at_least(made + 2 * static_cast<std::size_t>(end - piece) + 2) + made;
      MadeCrlf to = with_crlf_line_ends(piece, end, end, from, lines);
      if (to.in < end) {
        // A "{": its line, copied byte for byte so far, is stripped from
        // its start. (Only as much is taken back as was made, should the
        // bytes change as they are looked at, in a view of a file cut short.)
        const char* const cr = last_carriage_return(piece, to.in);
        const char* const line = cr == nullptr ? piece : cr + 1 + (cr[1] == kLineFeed);
        to.out -= std::min(static_cast<std::size_t>(to.in - std::min(line, to.in)),
                           static_cast<std::size_t>(to.out - from));
        to.in = line;
      } else if (ends_the_data && !ends_in_a_line_end(bytes, end)) {
        *to.out++ = kCarriageReturn;
        *to.out++ = kLineFeed;
        ++lines;
      }
      made += static_cast<std::size_t>(to.out - from);
      if (to.in > piece) {
        piece = to.in;
        continue;
      }
    }
    // A run of lines that end in CR LF, which are stripped in one stretch
    // as they are, then one line that ends otherwise: at a CR on its own,
    // or at the end of the data. That line gets a CR LF.
    const char* last_cr = last_carriage_return(piece, lone_cr);
    const char* line = last_cr != nullptr ? last_cr + 2 : piece;
    const auto stretch = static_cast<std::size_t>(line - piece);
    const auto line_length = static_cast<std::size_t>(lone_cr - line);
    const bool ends_otherwise = lone_cr < end || (ends_the_data && line_length > 0);
    char* const out = room.at_least(made + stretch + line_length + 2);
    // Without a "{", the lines are copied as they are, unless the first look
    // has copied them already.
    std::size_t (*const convert)(const char*, const char*, char*) = has_brace ? stripped
                                                                    : Room::kCopiesAsItLooks
                                                                        ? copied_already
                                                                        : copy_as_they_are;
    made += convert(piece, line, out + made);
    lines += crs;  // every CR before the lone one ends a line of the stretch
    if (ends_otherwise) {
      made += convert(line, lone_cr, out + made);
      out[made++] = kCarriageReturn;
      out[made++] = kLineFeed;
      ++lines;
    }
    piece = lone_cr + 1;
  }
  return {made, end != bytes + count, lines};
}

}  // namespace

ConvertedBatch convert_line_batch(const char* bytes, std::size_t count, bool ends_the_data,
                                  std::vector<char>& out, std::size_t at) {
  return convert_lines_into(bytes, count, ends_the_data, GrowingRoom{out, at});
}

ConvertedBatch convert_lines(const char* bytes, std::size_t count, bool ends_the_data, char* out) {
  return convert_lines_into(bytes, count, ends_the_data, FixedRoom{out});
}

}  // namespace decurly
