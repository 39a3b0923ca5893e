/*
 * Produces the bytes of a chosen stress input in pieces that a caller joins in order. A name is
 * looked up in a table to give the input, and a generator then builds one piece per call, either
 * from a fixed pattern or from seeded prose or dense lines. The generators and the byte count
 * carry over between calls, so the calls' order determines the bytes.
 */
#include "bench/hard_inputs.h"

#include <algorithm>

#include "strip/vocabulary.h"

namespace decurly::bench {
namespace {

constexpr std::size_t kLongestLine = 32750;
constexpr std::size_t kSparseSpacing = 64 * 1024;

std::string repeated(std::string_view unit, std::size_t times) {
  std::string bytes;
  bytes.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) bytes += unit;
  return bytes;
}

std::string vocabulary_cascade_line() {
  // The innermost "{" opens "CS"; removing it shows the next "{" "PB", of a
  // later pass, and so on through the vocabulary.
  std::string unit(kCodeCount, '{');
  for (const std::string_view code : kCodes) unit += code;
  // With 149 two-byte codes a unit is 149 + 298 = 447 bytes, so 73 units make 32,631 bytes; a 74th
  // would pass kLongestLine.
  return repeated(unit, 73);
}

}  // namespace

// An input without an entry here can't be found by hard_input_named.
const std::vector<HardInputName> kHardInputNames = {
    {HardInput::kCrOnly, "cr-only"},
    {HardInput::kXCrYLf, "x-cr-y-lf"},
    {HardInput::kBraces, "braces"},
    {HardInput::kChain, "chain"},
    {HardInput::kCascade, "cascade"},
    {HardInput::kVocabularyCascade, "vocabulary-cascade"},
    {HardInput::kCodeRun, "code-run"},
    {HardInput::kSparse, "sparse"},
    {HardInput::kLoneLf, "lone-lf"},
    {HardInput::kNul, "nul"},
    {HardInput::kOneByte, "one-byte"},
    {HardInput::kLongestProse, "longest-prose"},
    {HardInput::kLongestDense, "longest-dense"},
    {HardInput::kCtrlZ, "ctrl-z"},
};

std::optional<HardInput> hard_input_named(std::string_view name) {
  const auto found = std::find_if(kHardInputNames.begin(), kHardInputNames.end(),
                                  [&](const HardInputName& entry) { return entry.name == name; });
  if (found == kHardInputNames.end()) return std::nullopt;
  return found->input;
}

// A length of 0 leaves prose lines at their own varying lengths; 80 sets the LF spacing of
// kLoneLf.
HardInputBytes::HardInputBytes(HardInput input, std::uint64_t seed)
    : input_(input),
      prose_(testing::DocumentKind::kProse, seed,
             input == HardInput::kLoneLf         ? 80
             : input == HardInput::kLongestProse ? kLongestLine
                                                 : 0),
      dense_(testing::DocumentKind::kDense, seed, kLongestLine),
      next_brace_(kSparseSpacing) {}

void HardInputBytes::next_piece(std::string& bytes) {
  bytes.clear();
  switch (input_) {
    case HardInput::kCrOnly:
      bytes.assign(4096, '\r');
      break;
    case HardInput::kXCrYLf:
      bytes = repeated("x\ry\n", 1024);
      break;
    case HardInput::kBraces:
      bytes.assign(32000, '{');
      bytes += "\r\n";
      break;
    case HardInput::kChain:
      bytes.assign(32000, '{');
      bytes += "CS\r\n";
      break;
    case HardInput::kCascade:
      bytes.assign(10900, '{');
      // Each "CS" closes one "{": "{{CSCS" becomes "{CS", then nothing. The line is 10,900 +
      // 21,800 = 32,700 bytes before its CR LF.
      bytes += repeated("CS", 10900);
      bytes += "\r\n";
      break;
    case HardInput::kVocabularyCascade:
      bytes = vocabulary_cascade_line();
      bytes += "\r\n";
      break;
    case HardInput::kCodeRun:
      bytes = repeated("{CS", 10600);
      bytes += "\r\n";
      break;
    case HardInput::kSparse:
      prose_.next_line(line_);
      // The "{" goes before the line that reaches the mark: with 65,500 bytes written, an 80-byte
      // line reaches 65,536, so the "{" lands at offset 65,500. Marks advance by a fixed step, so
      // such offsets don't add up.
      if (written_ + line_.size() >= next_brace_) {
        bytes += '{';
        next_brace_ += kSparseSpacing;
      }
      bytes += line_;
      bytes += "\r\n";
      break;
    case HardInput::kLoneLf:
      for (int i = 0; i < 375; ++i) {
        prose_.next_line(line_);
        // LFs go only between the parts: 375 * 80 + 374 = 30,374 bytes, then the CR LF.
        if (i > 0) bytes += '\n';
        bytes += line_;
      }
      bytes += "\r\n";
      break;
    case HardInput::kNul:
      prose_.next_line(line_);
      std::replace(line_.begin(), line_.end(), ' ', '\0');
      bytes = line_ + "\r\n";
      break;
    case HardInput::kOneByte:
      bytes = repeated("x\r\n", 1024);
      break;
    case HardInput::kLongestProse:
      prose_.next_line(line_);
      bytes = line_ + "\r\n";
      break;
    case HardInput::kLongestDense:
      dense_.next_line(line_);
      bytes = line_ + "\r\n";
      break;
    case HardInput::kCtrlZ:
      bytes.assign(4096, '\x1a');
      break;
  }
  // Counts line ends and added "{"s too, since kSparse measures its spacing in output bytes.
  written_ += bytes.size();
}

}  // namespace decurly::bench
