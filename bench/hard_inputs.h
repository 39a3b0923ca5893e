#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/documents.h"

namespace decurly::bench {

/// The inputs that cost decurly more per byte than prose, or are cheap only
/// if it takes care: every byte a line end, brace chains, the longest lines.
enum class HardInput {
  kCrOnly,             ///< only CR bytes: every byte ends a line
  kXCrYLf,             ///< "x" CR "y" LF over and over: three-byte lines holding an LF
  kBraces,             ///< lines of 32,000 "{"
  kChain,              ///< lines of 32,000 "{" then "CS"
  kCascade,            ///< lines of 10,900 "{" then 10,900 "CS": each removal forms a code
  kVocabularyCascade,  ///< 149 "{" then the 149 codes in order, 73 times a line: every formed code
                       ///< goes
  kCodeRun,            ///< lines of "{CS" over and over, 31,800 bytes
  kSparse,             ///< prose with one "{" every 64 KiB
  kLoneLf,             ///< lines of about 30,000 bytes with an LF every 80
  kNul,                ///< prose lines with NUL bytes for the blanks
  kOneByte,            ///< lines of one byte
  kLongestProse,       ///< prose lines of exactly 32,750 bytes, the longest allowed
  kLongestDense,       ///< dense lines of exactly 32,750 bytes
  kCtrlZ,              ///< only Ctrl-Z bytes: nothing to convert
};

/// Each input's name on the command line of make_documents, in the order of the benchmark's table.
struct HardInputName {
  HardInput input;
  std::string_view name;
};
extern const std::vector<HardInputName> kHardInputNames;

/// The input called `name`; nothing for any other word.
std::optional<HardInput> hard_input_named(std::string_view name);

/// The bytes of one hard input, piece by piece, line ends included; the
/// same for the same seed on every machine.
class HardInputBytes {
 public:
  HardInputBytes(HardInput input, std::uint64_t seed);

  /// Replaces `bytes` with the next piece.
  void next_piece(std::string& bytes);

 private:
  HardInput input_;
  testing::DocumentLines prose_;
  testing::DocumentLines dense_;
  std::string line_;
  std::uint64_t written_ = 0;     ///< bytes handed out so far
  std::uint64_t next_brace_ = 0;  ///< kSparse: where the next "{" is due
};

}  // namespace decurly::bench
