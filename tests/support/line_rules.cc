/*
 * Works out the expected conversion one byte at a time: split into lines, strip each, end each
 * with CR LF. lines_by_the_rules records a Failure beside the lines finished before it;
 * converted_by_the_rules throws it again.
 */
#include "support/line_rules.h"

#include <unordered_map>

#include "files/input_stream.h"
#include "support/literal_stripper.h"

namespace decurly::testing {
namespace {

constexpr char kCtrlZ = '\x1a';

class ByteByByte {
 public:
  ByteByByte(std::string_view bytes, std::size_t unreadable_from)
      : bytes_(bytes), unreadable_from_(unreadable_from) {}

  /// The next byte, or nothing at the end of the data or at a Ctrl-Z, which
  /// stays unconsumed for good.
  std::optional<char> next() const {
    // Tested before the end of the data, so an `unreadable_from` equal to the size fails instead
    // of ending normally.
    if (at_ >= unreadable_from_) throw Failure{error::kDeviceFault, Location::kReadInput};
    if (at_ >= bytes_.size() || bytes_[at_] == kCtrlZ) return std::nullopt;
    return bytes_[at_];
  }
  void consume() { ++at_; }

 private:
  std::string_view bytes_;
  std::size_t unreadable_from_;
  std::size_t at_ = 0;
};

}  // namespace

LineOutcome lines_by_the_rules(std::string_view bytes, std::size_t unreadable_from) {
  LineOutcome outcome;
  ByteByByte input(bytes, unreadable_from);
  try {
    // Peeking first keeps a final line end from adding an empty line: "a\r\n" gives one line.
    while (input.next()) {
      std::string line;
      while (std::optional<char> byte = input.next()) {
        input.consume();
        if (*byte == '\r') {
          // A lone CR ends the line too. If this peek throws, the line just read is not kept.
          if (input.next() == '\n') input.consume();
          break;
        }
        // Checked before appending, so exactly kTextLimit bytes pass when a CR or the end follows;
        // a lone LF counts as content.
        if (line.size() == kTextLimit) throw Failure{error::kTextTooLong, Location::kLineLength};
        line += *byte;
      }
      outcome.lines.push_back(std::move(line));
    }
  } catch (const Failure& failure) {
    outcome.failure = failure;
  }
  return outcome;
}

std::string converted_by_the_rules(std::string_view bytes) {
  // The position never passes the size, so size + 1 means no read fails.
  const LineOutcome read = lines_by_the_rules(bytes, bytes.size() + 1);
  if (read.failure) throw *read.failure;
  std::unordered_map<std::string, std::string> stripped;  // lines come back often
  std::string output;
  for (const std::string& line : read.lines) {
    auto [known, is_new] = stripped.try_emplace(line);
    if (is_new) known->second = literal_strip_codes(line);
    output += known->second;
    output += "\r\n";
  }
  return output;
}

}  // namespace decurly::testing
