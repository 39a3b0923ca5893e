#include "strip/strip_codes.h"

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "strip/chain_stripper.h"
#include "strip/vocabulary.h"

namespace decurly {

// Why one left-to-right copy is enough almost everywhere.
//
// Pass k removes the k-th code wherever it stands at the start of the pass,
// so the 150 passes can only differ from "drop every code of the line as
// read, then every other '{'" where removing a code brings a "{" and two code
// characters together. Call a "{" anchored when neither of the two bytes
// after it is a "{" and the line does not end within them. Its view can never
// change: each of those two bytes could only go as part of a code opened just
// before it, which is by this very "{". So an anchored "{" either opens a code
// that goes in that code's pass with its two characters, or it stays until
// the brace pass. While every "{" met so far was anchored, nothing to the
// left can be changed by what follows, and the copy goes on with codes and
// "{"s dropped.
//
// A "{" that is not anchored starts a chain, which the ChainStripper follows
// removal by removal. A chain reaches as far as its "{"s can ever look. It
// ends
//   - before an anchored "{" that opens no code: it stays, and everything
//     before it sees it and never past it;
//   - inside the text behind an anchored code, once that text is longer than
//     all the chain's unanchored "{"s can ever remove (two characters each)
//     plus the code's own two and two more, so no view ever reaches past it;
//   - at the end of the line.
// After a chain the copy goes on as before.

namespace {

// A 64-byte window may start anywhere before the end of the line; the
// copies of text move sixteen bytes at a time. The padding lets both read
// past the end without a check. It holds no "{", so a "{" at the very end
// reads as anchored and opening no code, which is what it is.
constexpr std::size_t kWindow = 64;
constexpr std::size_t kPadding = kWindow + 16;

constexpr unsigned char byte(char c) { return static_cast<unsigned char>(c); }

struct Workspace {
  std::vector<char> input;  // the line from its first "{", then kPadding zero bytes
  ChainStripper chains;
};

Workspace& workspace() {
  static Workspace workspace;  // decurly strips on one thread only
  return workspace;
}

bool is_anchored(const char* brace, const char* end) {
  return end - brace >= 3 && brace[1] != '{' && brace[2] != '{';
}

/// The first "{" at or after `from` in the padded input, or `end`.
const char* next_brace(const char* from, const char* end) {
  const __m128i braces = _mm_set1_epi8('{');
  for (; from < end; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, braces)));
    if (found != 0) return from + __builtin_ctz(found);  // the padding holds no "{"
  }
  return end;
}

/// Where the chain that starts at the unanchored "{" `first` ends.
const char* end_of_chain(const char* first, const char* end) {
  std::size_t unanchored = 0;
  const char* brace = first;
  for (;;) {
    if (!is_anchored(brace, end)) {
      ++unanchored;
      // The next "{" is at most two bytes on, or the line ends first.
      const char* next = brace + 1;
      if (next < end && *next != '{') ++next;
      if (next >= end) return end;
      brace = next;
      continue;
    }
    if (code_pass(byte(brace[1]), byte(brace[2])) == 0) {
      return brace;
    }
    const std::size_t safe_length = 2 * unanchored + 4;
    const char* text = brace + 1;
    const char* next = next_brace(text, end);
    if (static_cast<std::size_t>(next - text) >= safe_length) return text + safe_length;
    if (next == end) return end;
    brace = next;
  }
}

/// Copies exactly `length` bytes, at most sixteen, without a call.
inline void copy_short(char* out, const char* from, std::size_t length) {
  // Two overlapping moves of the largest size that fits.
  if (length >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + length - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + length - 8, &tail, 8);
  } else if (length >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + length - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + length - 4, &tail, 4);
  } else {
    for (std::size_t at = 0; at < length; ++at) out[at] = from[at];
  }
}

/// The commonest chain: a lone "{" just before a code, or one byte before
/// it, and text after the code ("{{CSTM", "{C{CSS"). Once the code goes, the
/// lone "{" sees a code of a later pass and takes it, or never changes again.
/// Deals with such a chain and returns where the line goes on; nullptr for
/// a chain of any other shape.
const char* strip_simple_chain(const char* outer, const char* end, char*& out) {
  const bool adjacent = outer[1] == '{';
  const char* inner = adjacent ? outer + 1 : outer + 2;  // one of the two is a "{"
  const std::uint8_t inner_pass = code_pass(byte(inner[1]), byte(inner[2]));
  const char* text = inner + 3;
  // What the outer "{" sees once the code has gone: two bytes of the text,
  // or the byte between the two "{"s and one of the text.
  const std::ptrdiff_t from_text = adjacent ? 2 : 1;
  if (inner_pass == 0 || end - text < from_text || text[0] == '{' || (adjacent && text[1] == '{')) {
    return nullptr;
  }
  const char first = adjacent ? text[0] : outer[1];
  const char second = adjacent ? text[1] : text[0];
  if (code_pass(byte(first), byte(second)) > inner_pass) {
    return text + from_text;
  }
  if (!adjacent) *out++ = first;
  return text;
}

/// Copies `length` bytes from the line to `to` and fills the padding behind
/// them, sixteen bytes at a time without reading past the line.
inline void copy_padded(char* to, const char* from, std::size_t length) {
  std::size_t at = 0;
  for (; at + 16 <= length; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  }
  if (at < length) {
    if (length >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + length - 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length - 16)));
    } else {
      copy_short(to, from, length);
    }
  }
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t pad = 0; pad < kPadding; pad += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + length + pad), zero);
  }
}

/// A bit for every "{" among the 64 bytes at `window`.
std::uint64_t braces_in_window(const char* window) {
  const __m128i braces = _mm_set1_epi8('{');
  std::uint64_t found = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * i));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, braces)));
    found |= std::uint64_t{bits} << (16 * i);
  }
  return found;
}

/// Copies the text from `from` to `to` (in the padded input) to `out`. It
/// may store up to sixteen bytes too many, as long as they stay before
/// `limit`, the end of the line; `kFarFromLimit` says they always do.
template <bool kFarFromLimit>
inline void copy_text(const char* from, const char* to, char*& out, char* limit) {
  const std::size_t length = to - from;
  if (kFarFromLimit || static_cast<std::size_t>(limit - out) >= length + 16) {
    // Most text between codes is a word or two: one store, no branch on its length.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    for (std::size_t at = 16; at < length; at += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    }
  } else if (length <= 16) {
    copy_short(out, from, length);
  } else {
    std::memcpy(out, from, length);
  }
  out += length;
}

/// What the copy does at a "{", by the two bytes after it (index first |
/// second << 8): 3, they are a code and go with it; 1, the "{" is anchored
/// and goes alone; 0, one of them is a "{" and a chain starts.
constexpr std::array<std::uint8_t, 65536> make_step_table() {
  std::array<std::uint8_t, 65536> steps{};
  for (std::size_t index = 0; index < steps.size(); ++index) {
    steps[index] = (index & 0xFF) == '{' || (index >> 8) == '{' ? 0 : 1;
  }
  for (std::string_view code : kCodes) steps[byte(code[0]) | byte(code[1]) << 8] = 3;
  return steps;
}

constexpr std::array<std::uint8_t, 65536> kSteps = make_step_table();

struct Cursor {
  const char* in;  // the first byte of the padded input not yet dealt with
  char* out;       // where the next byte of the line goes
};

/// Deals with every "{" among `braces`, the bits of the window at `window`,
/// and the text before each. Returns where the next window starts.
template <bool kFarFromLimit>
const char* strip_window(const char* window, std::uint64_t braces, Cursor& at, const char* end,
                         char* limit, ChainStripper& chains) {
  while (braces != 0) {
    const char* brace = window + __builtin_ctzll(braces);
    braces &= braces - 1;
    copy_text<kFarFromLimit>(at.in, brace, at.out, limit);
    // The padding counts as text: a "{" at the very end reads as anchored.
    const std::uint8_t step = kSteps[byte(brace[1]) | byte(brace[2]) << 8];
    at.in = brace + step;
    if (step != 0) continue;

    const char* after = strip_simple_chain(brace, end, at.out);
    if (after == nullptr) {
      const char* chain_end = end_of_chain(brace, end);
      at.out += chains.strip(brace, chain_end - brace, at.out);
      after = chain_end;
    }
    at.in = after;
    // The window's bits before `after` belong to the chain.
    const std::size_t consumed = after - window;
    if (consumed >= kWindow) return after;
    braces &= ~std::uint64_t{0} << consumed;
  }
  return window + kWindow;
}

}  // namespace

void strip_codes(std::string& line) {
  const auto* first = static_cast<const char*>(std::memchr(line.data(), '{', line.size()));
  if (first == nullptr) return;

  // The bytes from the first "{" on are read from a padded copy and written
  // back into the line, which only ever shrinks.
  Workspace& work = workspace();
  const std::size_t start = first - line.data();
  const std::size_t length = line.size() - start;
  if (work.input.size() < length + kPadding) work.input.resize(length + kPadding);
  copy_padded(work.input.data(), first, length);

  const char* const end = work.input.data() + length;
  char* const limit = line.data() + line.size();
  Cursor at{work.input.data(), line.data() + start};
  const char* window = at.in;
  while (window < end) {
    const std::uint64_t braces = braces_in_window(window);
    // Text is copied in stores of sixteen bytes, which can only reach past
    // the line's end from its last window.
    window = end - window >= static_cast<std::ptrdiff_t>(kWindow + 16)
                 ? strip_window<true>(window, braces, at, end, limit, work.chains)
                 : strip_window<false>(window, braces, at, end, limit, work.chains);
  }
  if (at.in < end) copy_text<false>(at.in, end, at.out, limit);
  line.resize(at.out - line.data());
}

}  // namespace decurly
