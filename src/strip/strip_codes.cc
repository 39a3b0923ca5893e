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
// after it is a "{". Its view can never change: each of those two bytes could
// only go as part of a code opened just before it, which is by this very "{".
// (Nor can the view of a "{" that the line ends right behind.) So an anchored
// "{" either opens a code that goes in that code's pass with its two
// characters, or it stays until the brace pass. While every "{" met so far
// was anchored, nothing to the left can be changed by what follows, and the
// copy goes on with codes and "{"s dropped.
//
// A "{" that is not anchored starts a chain. The commonest, one "{" before
// a code with text behind it ("{{CSTM"), is settled on the spot; any other
// goes to the ChainStripper, which follows it removal by removal. A chain
// reaches as far as its "{"s can ever look. It ends
//   - before an anchored "{" that opens no code: it stays, and everything
//     before it sees it and never past it;
//   - inside the text behind an anchored code, once that text is longer than
//     all the chain's unanchored "{"s can ever remove (two characters each)
//     plus the code's own two and two more, so no view ever reaches past it;
//   - at the end of the line.
// After a chain the copy goes on as before.

namespace {

// The line is looked at in windows of 64 bytes, with a bit for each "{".
// Text is copied in stores of sixteen bytes from a copy of the line with
// padding behind it, so neither the copies nor a look at the two bytes after
// a "{" need a check against the end. The padding holds no "{", so a "{" at
// the very end reads as anchored and opening no code, which is what it is.
constexpr std::size_t kWindow = 64;
constexpr std::size_t kPadding = 16;

struct Workspace {
  std::vector<char> input;  // the line from its first "{", then kPadding zero bytes
  std::vector<std::uint64_t> braces;  // a bit for each "{" of `input`, 64 to a word
  ChainStripper chains;
};

Workspace& workspace() {
  static Workspace workspace;  // decurly strips on one thread only
  return workspace;
}

constexpr unsigned char byte(char c) { return static_cast<unsigned char>(c); }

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
  // Without branches: whether the formed code goes is a coin toss in real text.
  const bool formed_goes = code_pass(byte(first), byte(second)) > inner_pass;
  *out = first;  // kept only when it lies between the two "{"s and stays
  out += !adjacent && !formed_goes;
  return text + (formed_goes ? from_text : 0);
}

/// Copies `length` bytes of the line at `from` to `to`, fills the padding
/// behind them and sets a bit in `braces` for every "{". It reads the line
/// itself for the bits, not the copy it is still writing, and never reads
/// past the line's end.
void take_in(const char* from, std::size_t length, char* to, std::uint64_t* braces) {
  const __m128i opener = _mm_set1_epi8('{');
  std::uint64_t bits = 0;
  std::size_t at = 0;
  for (; at + 16 <= length; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), block);
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, opener)))}
            << (at % kWindow);
    if (at % kWindow == kWindow - 16) {
      braces[at / kWindow] = bits;
      bits = 0;
    }
  }
  const std::size_t rest = length - at;
  if (rest != 0) {
    std::uint32_t last_bits = 0;
    if (length >= 16) {
      // The last sixteen bytes of the line, of which the first few were done above.
      const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + length - 16), last);
      last_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, opener))) >>
                  (16 - rest);
    } else {
      copy_short(to, from, length);
      for (std::size_t i = 0; i < length; ++i) last_bits |= std::uint32_t{from[i] == '{'} << i;
    }
    bits |= std::uint64_t{last_bits} << (at % kWindow);
  }
  if (at % kWindow != 0 || rest != 0) braces[at / kWindow] = bits;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + length), _mm_setzero_si128());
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
/// and the text before each.
template <bool kFarFromLimit>
void strip_window(const char* window, std::uint64_t braces, Cursor& at, const char* end,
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
    if (consumed >= kWindow) return;
    braces &= ~std::uint64_t{0} << consumed;
  }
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
  const std::size_t windows = (length + kWindow - 1) / kWindow;
  if (work.input.size() < length + kPadding) work.input.resize(length + kPadding);
  if (work.braces.size() < windows) work.braces.resize(windows);
  take_in(first, length, work.input.data(), work.braces.data());

  const char* const end = work.input.data() + length;
  char* const limit = line.data() + line.size();
  Cursor at{work.input.data(), line.data() + start};
  for (std::size_t index = 0; index < windows; ++index) {
    const char* window = work.input.data() + index * kWindow;
    std::uint64_t braces = work.braces[index];
    if (at.in > window) {
      // A chain ran into this window, or past it.
      const std::size_t consumed = at.in - window;
      if (consumed >= kWindow) continue;
      braces &= ~std::uint64_t{0} << consumed;
    }
    // Text is copied in stores of sixteen bytes, which can reach past the
    // line's end only from a window near it.
    if (end - window >= static_cast<std::ptrdiff_t>(kWindow + 16)) {
      strip_window<true>(window, braces, at, end, limit, work.chains);
    } else {
      strip_window<false>(window, braces, at, end, limit, work.chains);
    }
  }
  if (at.in < end) copy_text<false>(at.in, end, at.out, limit);
  line.resize(at.out - line.data());
}

}  // namespace decurly
