#include "strip/chain_stripper.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "strip/brace_scan.h"
#include "strip/vocabulary.h"

namespace decurly {

// Why this works. Pass k removes every "{" whose next two characters spell
// the k-th code at the start of the pass: those occurrences never overlap,
// because no code holds a "{". So each "{" carries its lookahead, the next
// two characters still present, and the pass number it spells (0 for none).
// A lookahead of two code characters can never change: each of them could
// only go as part of a code opened by the "{" just before it, which is this
// one. Only a lookahead that holds a "{" (or the end) changes, and only when
// that "{" goes with its code. A new pass number later than the current
// pass waits for that pass; one at or before it is never removed, its "{"
// goes in the brace pass.
//
// Within a run of "{"s only the last one can open a code: every other one
// has a "{" right behind it. So the text is held as a list of runs (how
// many "{"s) and of the text between them (where it lies in `text`), and a
// removal takes one "{" off a run and two characters off the front of the
// text behind it. The lookaheads that change are those of that run, and of
// the run before it when the run is used up and one character stood
// between them. Every run is waiting for at most one pass at a time, so the
// work is linear in the number of runs and removals; a text of "{"s only is
// one run.

template <typename Index>
class ChainStripper::Nodes {
 public:
  /// The longest text these indices can hold, with the head and tail nodes.
  static constexpr std::size_t kLongestText = std::numeric_limits<Index>::max() - 4;

  std::size_t strip(const char* text, std::size_t length, char* out) {
    build(text, length);
    schedule_first_codes();
    remove_codes_pass_by_pass();
    // The brace pass: the text between the runs, in order. Every piece
    // goes to or before where it lay, so a copy forwards is safe in place.
    std::size_t written = 0;
    for (Index node = nodes_[kHead].next; node != tail_; node = nodes_[node].next) {
      const Node& piece = nodes_[node];
      if (piece.run) continue;
      std::memmove(out + written, text_ + piece.start, piece.length);
      written += piece.length;
    }
    return written;
  }

 private:
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  static constexpr Index kHead = 0;

  struct Node {
    Index next;
    Index previous;
    Index waiting;  ///< the next run waiting for the same pass
    Index start;    ///< text: where its first character lies in the text
    Index length;   ///< text: its characters; run: its "{"s
    bool run;
  };

  void add(bool run, std::size_t start, std::size_t length) {
    const auto node = static_cast<Index>(nodes_.size());
    nodes_.push_back(Node{static_cast<Index>(node + 1), static_cast<Index>(node - 1), kNone,
                          static_cast<Index>(start), static_cast<Index>(length), run});
  }

  void build(const char* text, std::size_t length) {
    text_ = text;
    nodes_.clear();
    // The head is text of no characters, so it is never a run that waits.
    add(false, 0, 0);
    const char* const end = text + length;
    for (const char* at = text; at < end;) {
      const char* const from = at;
      const bool run = *at == '{';
      at = run ? skip_braces(at, end) : find_brace(at, end);
      add(run, static_cast<std::size_t>(from - text), static_cast<std::size_t>(at - from));
    }
    // The tail reads as a "{": a lookahead that runs into the end of the
    // text is never a code. It is never removed and never waits.
    tail_ = static_cast<Index>(nodes_.size());
    add(true, length, 1);
    nodes_[kHead].previous = kHead;
    nodes_[tail_].next = tail_;
  }

  std::uint8_t lookahead_pass(Index run) const {
    const Node& behind = nodes_[nodes_[run].next];
    if (behind.run) return 0;
    const auto first = static_cast<unsigned char>(text_[behind.start]);
    if (behind.length >= 2) {
      return code_pass(first, static_cast<unsigned char>(text_[behind.start + 1]));
    }
    // Text is never empty: its second character is the first of the next node.
    const Node& further = nodes_[behind.next];
    if (further.run) return 0;
    return code_pass(first, static_cast<unsigned char>(text_[further.start]));
  }

  void schedule(Index run, std::uint8_t pass) {
    nodes_[run].waiting = first_waiting_[pass];
    first_waiting_[pass] = run;
    passes_waiting_[pass / 64] |= std::uint64_t{1} << (pass % 64);
  }

  void schedule_if_later(Index run, std::uint8_t pass) {
    if (const std::uint8_t formed = lookahead_pass(run); formed > pass) schedule(run, formed);
  }

  void schedule_first_codes() {
    for (Index node = 1; node < tail_; ++node) {
      if (!nodes_[node].run) continue;
      if (const std::uint8_t pass = lookahead_pass(node)) schedule(node, pass);
    }
  }

  void unlink(Index node) {
    const Node& gone = nodes_[node];
    nodes_[gone.previous].next = gone.next;
    nodes_[gone.next].previous = gone.previous;
  }

  /// Takes the first character off the text `node`, and the node off the
  /// list when nothing is left of it.
  void drop_first_character(Index node) {
    Node& piece = nodes_[node];
    ++piece.start;
    if (--piece.length == 0) unlink(node);
  }

  /// After a removal by the run `run` in pass `pass`, which left it "{"s
  /// and text behind them: the codes it goes on to form in that text.
  void remove_codes_in_view(Index run, std::uint8_t pass) {
    // A removal that leaves the run a "{" and its text two characters
    // changes nothing another run sees: the run before it sees a "{" of it
    // or text of its own, the runs behind it are never seen past this text.
    // Such a removal goes at once, whichever later pass is its own, and
    // only one that changes what others see waits for its pass.
    Node& braces = nodes_[run];
    Node& text = nodes_[braces.next];
    if (!text.run && text.length >= 4) {
      const std::size_t most = std::min<std::size_t>(braces.length - 1u, (text.length - 2u) / 2);
      const char* const from = text_ + text.start;
      const char* code = from;
      bool too_late = false;
      for (const char* const last = from + 2 * most; code < last; code += 2) {
        const std::uint8_t formed =
            code_pass(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]));
        // A code formed too late stays until the brace pass, with its "{".
        too_late = formed <= pass;
        if (too_late) break;
        pass = formed;
      }
      const auto taken = static_cast<Index>((code - from) / 2);
      braces.length = static_cast<Index>(braces.length - taken);
      text.start = static_cast<Index>(text.start + 2 * taken);
      text.length = static_cast<Index>(text.length - 2 * taken);
      if (too_late) return;
    }
    schedule_if_later(run, pass);
  }

  void remove_code(Index run, std::uint8_t pass) {
    // The lookahead said the two characters behind the run are text.
    drop_first_character(nodes_[run].next);
    drop_first_character(nodes_[run].next);
    Node& braces = nodes_[run];
    const Index behind = braces.next;
    if (--braces.length > 0) {
      if (nodes_[behind].run) {
        // The runs meet: the later one, which may be waiting, takes the
        // "{"s of this one; its last "{" sees what it saw before.
        nodes_[behind].length = static_cast<Index>(nodes_[behind].length + braces.length);
        unlink(run);
        return;
      }
      remove_codes_in_view(run, pass);
      return;
    }
    // The run is used up. The run before it saw one character of the text
    // between them and then a "{" of this one; now it sees on.
    const Index before = braces.previous;
    unlink(run);
    if (nodes_[behind].run || nodes_[before].length != 1) return;
    const Index run_before = nodes_[before].previous;
    if (nodes_[run_before].run) schedule_if_later(run_before, pass);
  }

  void remove_codes_pass_by_pass() {
    // Passes in ascending order; a removal only ever schedules later passes.
    for (std::size_t word = 0; word < passes_waiting_.size(); ++word) {
      while (passes_waiting_[word] != 0) {
        const auto pass = static_cast<std::uint8_t>(
            word * 64 + static_cast<std::size_t>(__builtin_ctzll(passes_waiting_[word])));
        passes_waiting_[word] &= passes_waiting_[word] - 1;
        Index run = first_waiting_[pass];
        first_waiting_[pass] = kNone;
        while (run != kNone) {
          const Index next_run = nodes_[run].waiting;
          remove_code(run, pass);
          run = next_run;
        }
      }
    }
  }

  static constexpr std::array<Index, 150> no_waiting_runs() {
    std::array<Index, 150> lists{};
    lists.fill(kNone);
    return lists;
  }

  const char* text_ = nullptr;
  std::vector<Node> nodes_;
  Index tail_ = 0;
  // The runs waiting for their pass: one list per pass, and a bit per pass
  // that has a waiting run. Every strip leaves them empty.
  std::array<Index, 150> first_waiting_ = no_waiting_runs();
  std::array<std::uint64_t, 3> passes_waiting_{};
};

ChainStripper::ChainStripper() = default;
ChainStripper::~ChainStripper() = default;

std::size_t ChainStripper::strip(const char* text, std::size_t length, char* out) {
  if (length <= Nodes<std::uint16_t>::kLongestText) {
    if (!short_) short_ = std::make_unique<Nodes<std::uint16_t>>();
    return short_->strip(text, length, out);
  }
  if (!long_) long_ = std::make_unique<Nodes<std::uint32_t>>();
  return long_->strip(text, length, out);
}

}  // namespace decurly
