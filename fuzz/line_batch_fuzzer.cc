// The line batches of a large conversion against the plain line rules of
// support/line_rules.h and the literal stripper: the fuzz input is cut into batches
// as the cutting thread cuts a file, each batch is converted on its own, and
// the results put one behind the other must be the file converted line by
// line, with the same failure for a line too long. A batch said to need no
// change must convert to its own bytes. Both ways of making line ends CR LF
// (byte shuffles, where the processor has them, and sixteen-byte moves)
// must make the same of the file up to its first "{".
//
// Input: byte 0 picks the batch size, byte 1 (when not 0) stretches the
// file with a run of about 32,750 bytes in its middle, so that short inputs
// reach the line limit; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "batch_cutting.h"
#include "conversion/line_batch.h"
#include "files/input_stream.h"
#include "support/line_rules.h"
#include "support/literal_stripper.h"

namespace decurly::testing {
namespace {

/// What converting the file batch by batch makes, and whether a line was too long.
struct Converted {
  std::string outfile;
  bool line_too_long = false;
};

Converted convert_in_batches(const std::string& file, std::size_t batch_size) {
  Converted converted;
  std::vector<char> out;
  for (std::size_t start = 0;;) {
    const auto [bytes, length, ends_the_data, next_start] = cut_batch(file, start, batch_size);

    const ConvertedBatch batch = convert_line_batch(bytes, length, ends_the_data, out);
    const std::string_view made(out.data(), out.empty() ? 0 : batch.length);
    if (stays_as_it_is(bytes, length, ends_the_data) &&
        (batch.line_too_long || made != std::string_view(bytes, length))) {
      __builtin_trap();  // said to need no change, but it changed
    }
    converted.outfile += made;
    if (batch.line_too_long) {
      converted.line_too_long = true;
      return converted;
    }
    if (ends_the_data) return converted;
    start = next_start;
  }
}

/// The file up to its first "{" with its line ends made CR LF, by `moves`.
std::string made_crlf(const std::string& file, decurly::LineEndMoves moves) {
  std::vector<char> out(2 * file.size() + 2 + 16);
  std::size_t line_ends = 0;
  const char* const end = file.data() + file.size();
  const decurly::MadeCrlf made =
      decurly::with_crlf_line_ends(file.data(), end, end, out.data(), line_ends, moves);
  return std::string(file.data(), made.in) + '|' + std::to_string(line_ends) + '|' +
         std::string(out.data(), made.out);
}

}  // namespace
}  // namespace decurly::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace decurly::testing;
  if (size < 2) return 0;
  const std::size_t batch_size = batch_size_for(data[0]);
  std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (data[1] != 0) {
    // A run without CR of about the line limit, ending a line or not.
    file.insert(file.size() / 2, std::string(decurly::kTextLimit - 2 + data[1] % 5, 'x'));
  }

  const LineOutcome lines = lines_by_the_rules(file, std::numeric_limits<std::size_t>::max());
  std::string expected;
  for (const std::string& line : lines.lines) expected += literal_strip_codes(line) + "\r\n";

  if (made_crlf(file, decurly::LineEndMoves::kFastest) !=
      made_crlf(file, decurly::LineEndMoves::kSixteenBytes)) {
    __builtin_trap();
  }
  const Converted converted = convert_in_batches(file, batch_size);
  if (converted.outfile != expected) __builtin_trap();
  if (converted.line_too_long != lines.failure.has_value()) __builtin_trap();
  return 0;
}
