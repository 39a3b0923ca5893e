#include "strip/strip_codes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "strip/brace_scan.h"
#include "strip/chain_stripper.h"
#include "strip/kept_bytes.h"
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
  // A chain holds at least its first "{". Bytes that another program
  // changes while they are scanned (a batch seen in a mapped view of
  // Infile) may no longer hold the "{"s found there, and the end found may
  // then lie before it: the chain is then that one byte, so that nothing
  // outside the text is read or written. Such a batch is read and
  // converted again.
  const char* chain_end = std::max(end_of_chain(brace, end), brace + 1);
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

#if defined(__SSE2__)
/// Whether the "{" at `brace`, which has more than two bytes behind it, is
/// anchored.
inline bool is_anchored_in_the_middle(const char* brace) {
  return (brace[1] != '{') & (brace[2] != '{');
}

/// Strips the chain that begins at the unanchored "{" `brace`, which has at
/// least six bytes ahead of it, writing what stays to `out`.
inline Resume strip_chain_in_the_middle(const char* brace, const char* end, char* out) {
  const Resume resume = strip_two_brace_chain_in_the_middle(brace, out);
  if (resume.in == nullptr) [[unlikely]] {
    return strip_chain(brace, end, out);
  }
  return resume;
}

/// The "{"s of `count` blocks of 64 bytes from `start`, a mask for each
/// (`braces`, followed by one of none), and how many blocks there are.
struct Blocks {
  const char* start;
  const std::uint64_t* braces;
  std::ptrdiff_t count;
};

/// Strips the "{"s of `blocks` in one loop, taking up the next block's
/// "{"s without a jump: the loop does not end after each block's "{"s, a
/// number that in text with codes cannot be foreseen. `kept` and `out` go
/// on from where they stand.
inline void strip_brace_by_brace(const Blocks& blocks, const char* end, const char*& kept,
                                 char*& out) {
  std::ptrdiff_t block = 0;
  std::uint64_t braces = blocks.braces[0];
  for (;;) {
    if (braces == 0) [[unlikely]] {
      // A block without "{", or the end.
      do {
        if (++block >= blocks.count) return;
        braces = blocks.braces[block];
      } while (braces == 0);
    }
    const char* const brace = blocks.start + 64 * block + __builtin_ctzll(braces);
    braces &= braces - 1;
    // Read whether it is needed or not, so that taking it is no jump.
    const std::uint64_t next_braces = blocks.braces[block + 1];
    const bool block_done = braces == 0;
    block += block_done;
    braces = block_done ? next_braces : braces;
    // Which "{" comes next never waits for what this one does: the inner
    // "{" of a chain of two that went with the chain is looked at all the
    // same, and changes nothing.
    std::ptrdiff_t gap = brace - kept;
    gap &= ~(gap >> 63);  // nought, without a jump, for a "{" before what is kept
    copy_stretch(kept, kept + gap, out);
    if (is_anchored_in_the_middle(brace)) [[likely]] {
      kept = std::max(past_anchored(brace), kept);
      continue;
    }
    Resume resume = strip_two_brace_chain_in_the_middle(brace, out);
    if (resume.in == nullptr) [[unlikely]] {
      resume = strip_chain(brace, end, out);
      // A longer chain may take "{"s far ahead: none before what is kept.
      for (;;) {
        braces &= bits_from(resume.in - (blocks.start + 64 * block));
        if (braces != 0 || ++block >= blocks.count) break;
        braces = blocks.braces[block];
      }
    }
    kept = resume.in;
    out = resume.out;
  }
}

/// The "{"s among `all`, those of the block at `base`, that are not
/// anchored: with another among their next two bytes, the block behind
/// included. The bits say so for all of them at once.
inline std::uint64_t crowded_braces(const char* base, std::uint64_t all) {
  const std::uint64_t beyond = static_cast<std::uint64_t>(base[64] == '{') << 63 |
                               static_cast<std::uint64_t>(base[64] == '{') << 62 |
                               static_cast<std::uint64_t>(base[65] == '{') << 63;
  return all & ((all >> 1) | (all >> 2) | beyond);
}

/// Strips the "{"s `all` of the block at `base`, from `kept` on, in a loop
/// of its own; `crowded` are those that are not anchored. `kept` and `out`
/// go on from where they stand.
inline void strip_block(const char* base, std::uint64_t all, std::uint64_t crowded, const char* end,
                        const char*& kept, char*& out) {
  // None before what is kept, which went with a chain.
  for (std::uint64_t braces = all & bits_from(kept - base); braces != 0;) {
    const int at = __builtin_ctzll(braces);
    const char* const brace = base + at;
    copy_stretch(kept, brace, out);
    if (((crowded >> at) & 1) == 0) [[likely]] {
      kept = past_anchored(brace);
      braces &= braces - 1;
      continue;
    }
    const Resume resume = strip_chain_in_the_middle(brace, end, out);
    kept = resume.in;
    out = resume.out;
    braces &= bits_from(kept - base);
  }
}

/// The same with a loop for each block, for blocks with many "{"s: there
/// the end of each block's loop costs little against them, and taking up
/// the next block's "{"s with each "{" would cost more.
inline void strip_block_by_block(const Blocks& blocks, const char* end, const char*& kept,
                                 char*& out) {
  for (std::ptrdiff_t block = 0; block < blocks.count; ++block) {
    const char* const base = blocks.start + 64 * block;
    const std::uint64_t all = blocks.braces[block];
    strip_block(base, all, crowded_braces(base, all), end, kept, out);
  }
}

#if defined(DECURLY_BYTE_SHUFFLES)
/// The bytes that go from a block of 64, bit i for its byte i, and from the
/// first bytes of the block behind it.
struct BlockDrops {
  std::uint64_t here;
  std::uint64_t ahead;
};

// Why a block's bytes that go can be worked out all at once.
//
// Every "{" goes. An anchored "{" takes its two bytes with it exactly when
// they are a code, whatever comes before it or after. A chain of two whose
// outcome `two_brace_chain_in_the_middle` works out takes the bytes it says,
// the inner "{" and its code among them; an inner "{" that opens no code is
// anchored and goes alone. No other "{" lies among the bytes a "{" takes, so
// the bytes that go are those of every "{" taken together, in any order.
// Only a longer chain, whose outcome depends on the order of its removals,
// is left to strip_chain.

/// What a chain of two "{"s at `outer` comes to, as
/// `strip_two_brace_chain_in_the_middle` works it out: how many bytes from
/// the outer "{" on it decides, and whether the byte between the two "{"s
/// stays; all else of those bytes goes. An inner "{" that opens no code is
/// not among them: it is anchored, and goes alone.
struct TwoBraceChain {
  std::ptrdiff_t length;
  bool between_stays;
  bool simple;  ///< false for any other chain, for which the rest means nothing
};

inline TwoBraceChain two_brace_chain_in_the_middle(const char* outer) {
  char between;
  const Resume resume = strip_two_brace_chain_in_the_middle(outer, &between);
  return {resume.in - outer, resume.out != &between, resume.in != nullptr};
}

/// The bytes that go with the "{"s `braces` of the block at `base`, of
/// which `crowded` are not anchored; false, and `drops` unchanged, when one
/// of those begins a longer chain than two.
inline bool drops_of_block(const char* base, std::uint64_t braces, std::uint64_t crowded,
                           BlockDrops& drops) {
  std::uint64_t codes = 0;
  for (std::uint64_t anchored = braces & ~crowded; anchored != 0; anchored &= anchored - 1) {
    const int at = __builtin_ctzll(anchored);
    codes |= std::uint64_t{is_code_at(base + at + 1)} << at;
  }
  // A code's two bytes behind its "{", over the edge of the block for a "{"
  // at bit 62 or 63.
  std::uint64_t here = braces | codes << 1 | codes << 2;
  std::uint64_t ahead = codes >> 63 | codes >> 62;
  for (std::uint64_t chains = braces & crowded; chains != 0; chains &= chains - 1) {
    const int at = __builtin_ctzll(chains);
    const TwoBraceChain chain = two_brace_chain_in_the_middle(base + at);
    if (!chain.simple) return false;
    const std::uint64_t gone =
        ((std::uint64_t{1} << chain.length) - 1) & ~(std::uint64_t{chain.between_stays} << 1);
    here |= gone << at;
    // The bits of `gone` that lie past this block, without a shift by 64.
    ahead |= (gone >> 1) >> (63 - at);
  }
  drops = {here, ahead};
  return true;
}

/// Writes the bytes at `base` that stay before the last one that `ahead`
/// drops, and moves `kept`, which is `base`, behind it: from there on the
/// bytes can be stripped as if from the start.
inline void settle(std::uint64_t ahead, const char* base, const char*& kept, char*& out) {
  if (ahead == 0) return;
  const int through = 63 - __builtin_clzll(ahead);
  for (int at = 0; at <= through; ++at) {
    if ((ahead >> at & 1) == 0) *out++ = base[at];
  }
  kept = base + through + 1;
}

/// The same as `strip_block_by_block`, each block whose "{"s all stand
/// alone or begin chains of two moved in byte shuffles by the bytes that go
/// from it. Only for a processor with byte shuffles.
/// `kept` and `out` go on from `from`; returns where they stand then.
/// (Taken and given back by value: the caller's own could otherwise be
/// written by any store into the room, as far as the compiler knows.)
[[gnu::target("ssse3")]] Resume strip_by_drops(const Blocks& blocks, const char* end, Resume from) {
  const char* kept = from.in;
  char* out = from.out;
  // The bytes at the start of this block that went with a "{" of the last
  // one; where there are any, `kept` is this block.
  std::uint64_t ahead = 0;
  for (std::ptrdiff_t block = 0; block < blocks.count; ++block) {
    const char* const base = blocks.start + 64 * block;
    const std::uint64_t all = blocks.braces[block];
    std::uint64_t braces = all;
    std::uint64_t done = 0;  // the bytes before `kept`, where a chain took some
    if (kept > base) [[unlikely]] {
      done = ~bits_from(kept - base);
      braces &= ~done;
    }
    // A block where nothing goes is copied with the bytes before the next "{".
    if ((braces | ahead) == 0) continue;
    BlockDrops drops;
    const std::uint64_t crowded = crowded_braces(base, all);
    if (drops_of_block(base, braces, crowded, drops)) [[likely]] {
      if (kept < base) copy_stretch(kept, base, out);
      out = kept_of_64(base, ~(drops.here | ahead | done), out);
      kept = base + 64;
      ahead = drops.ahead;
      continue;
    }
    settle(ahead, base, kept, out);
    ahead = 0;
    strip_block(base, all, crowded, end, kept, out);
  }
  settle(ahead, blocks.start + 64 * blocks.count, kept, out);
  return {kept, out};
}
#endif
#endif

/// `strip_codes`, with the blocks where "{"s are many moved by the bytes
/// that go from them where `kByDrops`. Made twice, so that the way every
/// processor has is built as if the other did not exist.
template <bool kByDrops>
std::size_t strip_text(const char* text, std::size_t length, char* out) {
  const char* const end = text + length;
  char* const out_begin = out;
  const char* kept = text;  // the first byte neither copied nor dropped yet
  const char* scanned = text;
#if defined(__SSE2__)
  // The "{"s of up to 32 blocks of 64 bytes are found first, then stripped
  // one by one. Only "{"s with 64 bytes ahead of them are handled here, for
  // the bytes a chain looks at and a copy reads.
  constexpr std::ptrdiff_t kMostBlocks = 32;
  // Above this many "{"s in a block on average, a loop for each block costs less.
  constexpr std::size_t kBracesForBlockByBlock = 12;
  // From this many on, moving each block's bytes in shuffles costs less:
  // measured, from about five "{"s that stand alone in a block, more where
  // chains of two are common.
  constexpr std::size_t kBracesForDrops = 6;
  std::uint64_t blocks_braces[kMostBlocks + 1];
  while (end - scanned >= 128) {
    LaneCounts braces;
    blocks_braces[0] = braces_in_64_bytes(scanned, braces);
    if (blocks_braces[0] == 0) {
      // Plain text is copied as it is looked at, block by block: in plain
      // text one block without "{" is followed by many more.
      scanned += 64;
      copy_stretch(kept, scanned, out);
      for (; end - scanned >= 128 && braces_in_64_bytes(scanned, out) == 0; scanned += 64) {
        out += 64;
      }
      kept = scanned;
      continue;
    }
    const Blocks blocks{scanned, blocks_braces, std::min(kMostBlocks, (end - scanned - 64) / 64)};
    for (std::ptrdiff_t block = 1; block < blocks.count; ++block) {
      blocks_braces[block] = braces_in_64_bytes(scanned + 64 * block, braces);
    }
    blocks_braces[blocks.count] = 0;
    const std::size_t total = braces.total();
    const auto count = static_cast<std::size_t>(blocks.count);
    if (kByDrops && total >= kBracesForDrops * count) {
#if defined(DECURLY_BYTE_SHUFFLES)
      const Resume resume = strip_by_drops(blocks, end, {kept, out});
      kept = resume.in;
      out = resume.out;
#endif
    } else if (total > kBracesForBlockByBlock * count) {
      strip_block_by_block(blocks, end, kept, out);
    } else {
      strip_brace_by_brace(blocks, end, kept, out);
    }
    scanned = std::max(scanned + 64 * blocks.count, kept);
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

}  // namespace

std::size_t strip_codes(const char* text, std::size_t length, char* out, StripMoves moves) {
  if (moves == StripMoves::kFastest && byte_shuffles_available()) {
    return strip_text<true>(text, length, out);
  }
  return strip_text<false>(text, length, out);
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
