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
  const Node before_that = previous_[before];
  for (Node candidate : {before, before_that}) {
    if (bytes_[candidate] != '{') continue;
    const std::uint8_t formed = lookahead_pass(candidate);
    if (formed > pass) schedule(candidate, formed);
  }
}

std::size_t ChainStripper::strip(const char* text, std::size_t length, char* out) {
  // The waiting lists are empty here: the last strip took every "{" off
  // them, and clearing all 150 each time would cost more than a short chain.
  prepare(text, length);
  const Node end = static_cast<Node>(kHeadNodes + length);
  for (Node node = kHeadNodes; node < end; ++node) {
    if (bytes_[node] != '{') continue;
    if (const std::uint8_t pass = lookahead_pass(node)) schedule(node, pass);
  }
  // Passes in ascending order; a removal only ever schedules later passes.
  for (std::size_t word = 0; word < passes_waiting_.size(); ++word) {
    while (passes_waiting_[word] != 0) {
      const auto pass = static_cast<std::uint8_t>(
          word * 64 + static_cast<std::size_t>(__builtin_ctzll(passes_waiting_[word])));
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
