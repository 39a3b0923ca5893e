#include "strip/strip_codes.h"

#include <cstring>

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
// or the end of the line lies within its next two bytes) starts a chain,
// which the ChainStripper follows removal by removal. A chain reaches as far
// as its "{"s can ever look: it ends
//   - before an anchored "{" that opens no code, which stays and blocks the
//     view of everything before it;
//   - inside the text after an anchored code, once that text is longer than
//     all the chain's "{"s could ever remove (two characters each) plus two,
//     so that no lookahead can get past it;
//   - at the end of the line.
// The rest of the line is copied, with codes and "{"s dropped on the way.

namespace {

ChainStripper& chain_stripper() {
  static ChainStripper stripper;
  return stripper;
}

bool is_anchored(const char* brace, const char* end) {
  return end - brace >= 3 && brace[1] != '{' && brace[2] != '{';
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
    if (code_pass(static_cast<unsigned char>(brace[1]), static_cast<unsigned char>(brace[2])) == 0) {
      return brace;
    }
    // Every unanchored "{" removes at most two characters of this text,
    // and this code two; two more always stay in view.
    const std::size_t safe_length = 2 * unanchored + 4;
    const char* text = brace + 1;
    const auto* next = static_cast<const char*>(std::memchr(text, '{', end - text));
    if (next == nullptr) next = end;
    if (static_cast<std::size_t>(next - text) >= safe_length) return text + safe_length;
    if (next == end) return end;
    brace = next;
  }
}

}  // namespace

void strip_codes(std::string& line) {
  char* const begin = line.data();
  const char* const end = begin + line.size();
  auto* brace = static_cast<const char*>(std::memchr(begin, '{', line.size()));
  if (brace == nullptr) return;

  // Written in place: the output never gets ahead of the input.
  char* out = begin + (brace - begin);
  const char* in = brace;
  for (;;) {
    // `in` is at a "{".
    if (is_anchored(in, end)) {
      in += code_pass(static_cast<unsigned char>(in[1]), static_cast<unsigned char>(in[2])) ? 3 : 1;
    } else {
      const char* chain_end = end_of_chain(in, end);
      out += chain_stripper().strip(in, chain_end - in, out);
      in = chain_end;
    }
    const auto* next = static_cast<const char*>(std::memchr(in, '{', end - in));
    const char* stop = next != nullptr ? next : end;
    std::memmove(out, in, stop - in);
    out += stop - in;
    in = stop;
    if (next == nullptr) break;
  }
  line.resize(out - begin);
}

}  // namespace decurly
