#include "strip/strip_codes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "strip/brace_scan.h"
#include "strip/chain_stripper.h"
#include "strip/vocabulary.h"

namespace decurly {

// Why one left-to-right copy is enough almost everywhere.
//
// The 150 passes can only differ from "drop every code that is in the line
// as read, then every other '{'" where removing a code brings a "{" and two
// code characters together. Call a "{" anchored when the two bytes after it
// are not "{": its lookahead can never change, so it either opens a code
// that goes in that code's pass, or it stays until the brace pass, and
// nothing before it can ever see past it. A "{" that is not anchored (a "{"
// or the end of the text lies within its next two bytes) starts a chain,
// which the ChainStripper follows removal by removal. A chain reaches as far
// as its "{"s can ever look: it ends
//   - before an anchored "{" that opens no code, which stays and blocks the
//     view of everything before it;
//   - inside the text after an anchored code, once that text is longer than
//     all the chain's "{"s could ever remove (two characters each) plus two,
//     so that no lookahead can get past it;
//   - at the end of the text.
// The rest of the text is copied, with codes and "{"s dropped on the way.
//
// A CR is neither a "{" nor a code character, and nothing removes it, so a
// "{" never sees past the CR that ends its line: a "{" right before it is
// anchored and opens no code. Many lines are therefore stripped in one go
// exactly as one by one.

namespace {

// One for each thread: several threads may strip at once.
ChainStripper& chain_stripper() {
  thread_local ChainStripper stripper;
  return stripper;
}

/// The bits of a 64-byte block from bit `first` on: all for `first` 0 or
/// less, none for 64 or more.
std::uint64_t bits_from(std::ptrdiff_t first) {
  // Without a jump: where a chain ends cannot be foreseen.
  const auto shift = static_cast<unsigned>(std::clamp<std::ptrdiff_t>(first, 0, 64));
  return (~std::uint64_t{0} << (shift & 63)) & (std::uint64_t{0} - (shift < 64));
}

bool is_anchored(const char* brace, const char* end) {
  return end - brace >= 3 && brace[1] != '{' && brace[2] != '{';
}

/// The pass of the code that `brace` opens as the text stands, 0 for none.
std::uint8_t pass_of(const char* brace) {
  return code_pass(static_cast<unsigned char>(brace[1]), static_cast<unsigned char>(brace[2]));
}

/// Where the text goes on behind the anchored "{" `brace`: behind its code
/// if it opens one, else right behind it.
const char* past_anchored(const char* brace) {
  return brace + 1 +
         2 * is_code(static_cast<unsigned char>(brace[1]), static_cast<unsigned char>(brace[2]));
}

/// Where stripping goes on: the next byte of the text to look at, and the
/// place in the output for the next byte that stays.
struct Resume {
  const char* in;
  char* out;
};

/// The commonest chains, of two "{"s whose second is anchored ("{{CSTM",
/// "{{cs", "{C{CSS"), worked out directly: removing the inner code in its
/// pass shows the outer "{" the two bytes behind it, once and for all when
/// they are no "{". Writes what stays to `out`; `in` is nullptr for any
/// other chain.
Resume strip_two_brace_chain(const char* outer, const char* end, char* out) {
  // "{" + (nothing or one byte) + the inner "{" + two bytes + two more for
  // the outer "{" to see once the inner code is gone. An unanchored "{"
  // with three bytes to go has a "{" right behind it or one further on.
  if (end - outer < 3) return {nullptr, out};
  const bool adjacent = outer[1] == '{';
  const char* inner = adjacent ? outer + 1 : outer + 2;
  if (end - inner < 5 || !is_anchored(inner, end)) return {nullptr, out};
  const std::uint8_t inner_pass = pass_of(inner);
  if (inner_pass == 0) {
    // The inner "{" stays until the brace pass, and the outer one with it.
    if (!adjacent) *out++ = outer[1];
    return {inner, out};
  }
  const char* behind = inner + 3;
  const char first = adjacent ? behind[0] : outer[1];
  const char second = adjacent ? behind[1] : behind[0];
  if (first == '{' || second == '{') return {nullptr, out};
  const std::uint8_t formed =
      code_pass(static_cast<unsigned char>(first), static_cast<unsigned char>(second));
  // The formed code goes in its later pass...
  if (formed > inner_pass) return {adjacent ? behind + 2 : behind + 1, out};
  // ...or it comes too late, or is none: only the outer "{" and the inner code go.
  if (!adjacent) *out++ = outer[1];
  return {behind, out};
}

/// The same as `strip_two_brace_chain` without a branch, for the middle of
/// a text, which must go on for at least six bytes from `outer`: in dense
/// text such chains are too common and too irregular for branches to be
/// guessed right.
inline Resume strip_two_brace_chain_in_the_middle(const char* outer, char* out) {
  // Every choice below is made with arithmetic, not a jump: "&" and "|"
  // rather than "&&" and "||", places worked out rather than picked.
  const bool adjacent = outer[1] == '{';
  const char* inner = outer + 2 - adjacent;
  const auto inner_first = static_cast<unsigned char>(inner[1]);
  const auto inner_second = static_cast<unsigned char>(inner[2]);
  const std::uint8_t inner_pass = code_pass(inner_first, inner_second);
  // What the outer "{" sees once the inner code is gone: the byte between
  // the two "{"s and the one behind the inner code ("{C{CSS"), or the two
  // behind the inner code ("{{CSTM"); the second is the fifth byte behind
  // the outer "{" either way.
  const auto first = static_cast<unsigned char>(outer[1 + 3 * adjacent]);
  const auto second = static_cast<unsigned char>(outer[5]);
  const bool inner_goes = inner_pass != 0;
  const bool formed_goes = inner_goes & (code_pass(first, second) > inner_pass);
  const bool simple = (inner_first != '{') & (inner_second != '{') &
                      ((inner_pass == 0) | ((first != '{') & (second != '{')));
  // The byte between the two "{"s stays unless the code it starts goes.
  *out = outer[1];
  char* const after_out = out + !(adjacent | formed_goes);
  const char* in = inner + 3 * inner_goes + formed_goes * (1 + adjacent);
  return simple ? Resume{in, after_out} : Resume{nullptr, out};
}

/// Where the chain that starts at the unanchored "{" `first` ends. It never
/// goes past a CR, which nothing removes and no "{" sees past, so a chain is
/// never longer than its line.
const char* end_of_chain(const char* first, const char* end) {
  std::size_t unanchored = 0;
  const char* brace = first;
  for (;;) {
    // Every "{" of a run but its last has a "{" right behind it.
    const char* const run_end = skip_braces(brace, end);
    unanchored += static_cast<std::size_t>(run_end - brace) - 1;
    if (run_end == end) return end;
    if (*run_end == '\r') return run_end;
    const char* const last = run_end - 1;
    if (!is_anchored(last, end)) {
      // "{x{", or the text ends within two bytes.
      ++unanchored;
      if (end - last < 3) return end;
      brace = last + 2;
      continue;
    }
    if (pass_of(last) == 0) return last;
    // Every unanchored "{" removes at most two characters of this text,
    // and this code two; two more always stay in view.
    const std::size_t safe_length = 2 * unanchored + 4;
    const char* const text = last + 1;
    const char* const next = find_brace(text, end);
    const auto reach = std::min(safe_length, static_cast<std::size_t>(next - text));
    if (const void* cr = std::memchr(text, '\r', reach)) return static_cast<const char*>(cr);
    if (static_cast<std::size_t>(next - text) >= safe_length) return text + safe_length;
    if (next == end) return end;
    brace = next;
  }
}

/// Strips the chain that begins at the unanchored "{" `brace`, writing what
/// stays to `out`.
[[gnu::noinline]] Resume strip_chain(const char* brace, const char* end, char* out) {
  if (const Resume done = strip_two_brace_chain(brace, end, out); done.in != nullptr) return done;
  const char* chain_end = end_of_chain(brace, end);
  out += chain_stripper().strip(brace, static_cast<std::size_t>(chain_end - brace), out);
  return {chain_end, out};
}

/// Strips from the "{" at `brace`, which stands alone or begins a chain,
/// writing what stays to `out`.
inline Resume strip_at_brace(const char* brace, const char* end, char* out) {
  if (is_anchored(brace, end)) [[likely]] {
    return {past_anchored(brace), out};
  }
  return strip_chain(brace, end, out);
}

}  // namespace

std::size_t strip_codes(const char* text, std::size_t length, char* out) {
  const char* const end = text + length;
  char* const out_begin = out;
  const char* kept = text;  // the first byte neither copied nor dropped yet
  const char* scanned = text;
#if defined(__SSE2__)
  // The "{"s of 64 bytes at a time, while the last of them still has the
  // bytes ahead that a short chain looks at and a copy reads. Their fates do
  // not depend on each other (a code character is never a "{"), only those
  // inside a chain on the chain.
  for (; end - scanned >= 96; scanned += 64) {
    const std::ptrdiff_t ahead = kept - scanned;
    // A chain may have been stripped far beyond this block.
    if (ahead >= 64) continue;
    // Plain text right behind what is kept is copied as it is looked at.
    const bool copying = ahead == 0;
    std::uint64_t braces = braces_in_64_bytes(scanned, copying ? out : nullptr);
    if (braces == 0) {
      if (!copying) continue;
      // Then the blocks behind it, in a loop of their own: in plain text
      // one block without "{" is followed by many more.
      do {
        scanned += 64;
        out += 64;
      } while (end - scanned >= 96 && (braces = braces_in_64_bytes(scanned, out)) == 0);
      kept = scanned;
      if (braces == 0) break;  // what is left is the tail's
    }
    // A "{" with another among its next two bytes is not anchored: the
    // bits say so for all of them at once.
    const std::uint64_t beyond = static_cast<std::uint64_t>(scanned[64] == '{') << 63 |
                                 static_cast<std::uint64_t>(scanned[64] == '{') << 62 |
                                 static_cast<std::uint64_t>(scanned[65] == '{') << 63;
    const std::uint64_t crowded = braces & ((braces >> 1) | (braces >> 2) | beyond);
    // None before what is kept, which went with a chain; after an anchored
    // "{", the next one lies behind all that it takes.
    for (braces &= bits_from(kept - scanned); braces != 0;) {
      const int at = __builtin_ctzll(braces);
      const char* const brace = scanned + at;
      copy_stretch(kept, brace, out);
      if (((crowded >> at) & 1) == 0) [[likely]] {
        kept = past_anchored(brace);
        braces &= braces - 1;
        continue;
      }
      Resume resume = strip_two_brace_chain_in_the_middle(brace, out);
      if (resume.in == nullptr) [[unlikely]] {
        resume = strip_chain(brace, end, out);
      }
      kept = resume.in;
      out = resume.out;
      braces &= bits_from(kept - scanned);
    }
  }
#endif
  for (const char* brace = find_brace(std::max(kept, scanned), end); brace != end;
       brace = find_brace(kept, end)) {
    copy_kept(kept, brace, end, out);
    const Resume resume = strip_at_brace(brace, end, out);
    kept = resume.in;
    out = resume.out;
  }
  copy_kept(kept, end, end, out);
  return static_cast<std::size_t>(out - out_begin);
}

void strip_codes(std::string& line) {
  const auto* first = static_cast<const char*>(std::memchr(line.data(), '{', line.size()));
  if (first == nullptr) return;
  // Stripped beside the line and copied back: the copying loop writes whole
  // blocks ahead of the bytes it has kept, which in place would overwrite
  // bytes not yet read. The scratch space grows to the longest line once.
  thread_local std::vector<char> scratch;
  const auto kept = static_cast<std::size_t>(first - line.data());
  const std::size_t rest = line.size() - kept;
  if (scratch.size() < rest) scratch.resize(rest);
  const std::size_t stripped = strip_codes(first, rest, scratch.data());
  std::memcpy(line.data() + kept, scratch.data(), stripped);
  line.resize(kept + stripped);
}

}  // namespace decurly
