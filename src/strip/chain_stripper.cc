#include "strip/chain_stripper.h"

#include <cstring>

#include "strip/vocabulary.h"

namespace decurly {

// Why this works. Pass k removes every "{" whose next two characters spell
// the k-th code at the start of the pass: those occurrences never overlap,
// because no code holds a "{". So each "{" carries its lookahead, the next
// two characters still present, and the pass number it spells (0 for none).
// A lookahead of two code characters can never change: each of them could
// only go as part of a code opened by the "{" just before it, which is this
// one. Only a lookahead that holds a "{" (or the end) changes, and only when
// that "{" goes with its code; the changed lookaheads are those of the at
// most two characters before the removed code. A new pass number later than
// the current pass waits for that pass; one at or before it is never
// removed, its "{" goes in the brace pass. Every "{" is scheduled at most
// once, so the work is linear in the length of the text.

namespace {
constexpr std::size_t kHeadNodes = 2;
constexpr std::size_t kTailNodes = 2;
}  // namespace

ChainStripper::ChainStripper() { first_waiting_.fill(kNoNode); }

void ChainStripper::prepare(const char* text, std::size_t length) {
  const std::size_t nodes = kHeadNodes + length + kTailNodes;
  if (bytes_.size() < nodes) {
    bytes_.resize(nodes);
    next_.resize(nodes);
    previous_.resize(nodes);
    next_waiting_.resize(nodes);
  }
  // The head nodes are never a "{", so they are never rescheduled.
  bytes_[0] = bytes_[1] = 0;
  std::memcpy(bytes_.data() + kHeadNodes, text, length);
  bytes_[nodes - 2] = bytes_[nodes - 1] = '{';
  for (std::size_t node = 0; node < nodes; ++node) {
    next_[node] = static_cast<Node>(node + 1);
    previous_[node] = static_cast<Node>(node - 1);
  }
  next_[nodes - 1] = static_cast<Node>(nodes - 1);
  previous_[0] = 0;
}

std::uint8_t ChainStripper::lookahead_pass(Node brace) const {
  const Node first = next_[brace];
  const Node second = next_[first];
  return code_pass(static_cast<unsigned char>(bytes_[first]),
                   static_cast<unsigned char>(bytes_[second]));
}

void ChainStripper::schedule(Node brace, std::uint8_t pass) {
  next_waiting_[brace] = first_waiting_[pass];
  first_waiting_[pass] = brace;
  passes_waiting_[pass / 64] |= std::uint64_t{1} << (pass % 64);
}

void ChainStripper::remove_code(Node brace, std::uint8_t pass) {
  const Node first = next_[brace];
  const Node second = next_[first];
  const Node after = next_[second];
  const Node before = previous_[brace];
  next_[before] = after;
  previous_[after] = before;
  // Only the two characters before the code can have had it in their lookahead.
  const Node candidates[] = {before, previous_[before]};
  for (Node candidate : candidates) {
    if (bytes_[candidate] != '{') continue;
    const std::uint8_t formed = lookahead_pass(candidate);
    if (formed > pass) schedule(candidate, formed);
  }
}

std::size_t ChainStripper::strip(const char* text, std::size_t length, char* out) {
  return length <= kShortText ? strip_short(text, length, out) : strip_long(text, length, out);
}

// The same events on a stretch of at most 64 bytes, with a bit for each
// byte instead of links. A chain in running text is a handful of bytes
// ("{{CSTM w"), and there building and walking lists costs more than the
// stretch itself.
std::size_t ChainStripper::strip_short(const char* text, std::size_t length, char* out) {
  const auto bit = [](std::size_t at) { return std::uint64_t{1} << at; };
  std::uint64_t present = length == 64 ? ~std::uint64_t{0} : bit(length) - 1;
  std::uint64_t braces = 0;
  for (std::size_t at = 0; at < length; ++at) braces |= std::uint64_t{text[at] == '{'} << at;

  // The pass spelt by the two bytes still present after `at`; 0 past the end.
  const auto lookahead_pass = [&](std::size_t at) -> std::uint8_t {
    std::uint64_t later = present & (~std::uint64_t{1} << at);
    if (later == 0) return 0;
    const std::size_t first = __builtin_ctzll(later);
    later &= later - 1;
    if (later == 0) return 0;
    return code_pass(static_cast<unsigned char>(text[first]),
                     static_cast<unsigned char>(text[__builtin_ctzll(later)]));
  };

  std::array<std::uint8_t, kShortText> pass_of;
  std::uint64_t waiting = 0;
  for (std::uint64_t left = braces; left != 0; left &= left - 1) {
    const std::size_t at = __builtin_ctzll(left);
    if (const std::uint8_t pass = lookahead_pass(at)) {
      pass_of[at] = pass;
      waiting |= bit(at);
    }
  }
  while (waiting != 0) {
    // The waiting "{" of the earliest pass; a removal only schedules later ones.
    std::size_t brace = __builtin_ctzll(waiting);
    for (std::uint64_t left = waiting & (waiting - 1); left != 0; left &= left - 1) {
      const std::size_t at = __builtin_ctzll(left);
      if (pass_of[at] < pass_of[brace]) brace = at;
    }
    const std::uint8_t pass = pass_of[brace];
    waiting &= ~bit(brace);
    std::uint64_t later = present & (~std::uint64_t{1} << brace);
    const std::size_t first = __builtin_ctzll(later);
    later &= later - 1;
    present &= ~(bit(brace) | bit(first) | bit(__builtin_ctzll(later)));
    std::uint64_t earlier = present & (bit(brace) - 1);
    for (int candidates = 0; candidates < 2 && earlier != 0; ++candidates) {
      const std::size_t at = 63 - __builtin_clzll(earlier);
      earlier &= ~bit(at);
      if ((braces & bit(at)) == 0) continue;
      const std::uint8_t formed = lookahead_pass(at);
      if (formed > pass) {
        pass_of[at] = formed;
        waiting |= bit(at);
      }
    }
  }
  std::size_t written = 0;
  for (std::uint64_t kept = present & ~braces; kept != 0; kept &= kept - 1) {
    out[written++] = text[__builtin_ctzll(kept)];
  }
  return written;
}

std::size_t ChainStripper::strip_long(const char* text, std::size_t length, char* out) {
  prepare(text, length);
  const Node end = static_cast<Node>(kHeadNodes + length);
  for (Node node = kHeadNodes; node < end; ++node) {
    if (bytes_[node] != '{') continue;
    if (const std::uint8_t pass = lookahead_pass(node)) schedule(node, pass);
  }
  // Passes in ascending order; a removal only ever schedules later passes.
  for (std::size_t word = 0; word < passes_waiting_.size(); ++word) {
    while (passes_waiting_[word] != 0) {
      const auto pass = static_cast<std::uint8_t>(word * 64 + __builtin_ctzll(passes_waiting_[word]));
      passes_waiting_[word] &= passes_waiting_[word] - 1;
      Node brace = first_waiting_[pass];
      first_waiting_[pass] = kNoNode;
      while (brace != kNoNode) {
        const Node next_brace = next_waiting_[brace];
        remove_code(brace, pass);
        brace = next_brace;
      }
    }
  }
  // The brace pass: every character still present except the "{"s.
  std::size_t written = 0;
  for (Node node = next_[kHeadNodes - 1]; node < end; node = next_[node]) {
    if (bytes_[node] != '{') out[written++] = bytes_[node];
  }
  return written;
}

}  // namespace decurly
