// The line batches of a large conversion against the plain line rules of
// support/line_rules.h and the literal stripper: the fuzz input is cut into batches
// as the cutting thread cuts a file, each batch is converted on its own, and
// the results put one behind the other must be the file converted line by
// line, with the same failure for a line too long. A batch said to need no
// change must convert to its own bytes.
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

#include "conversion/line_batch.h"
#include "files/input_stream.h"
#include "support/line_rules.h"
#include "support/literal_stripper.h"

namespace decurly::testing {
namespace {

std::size_t batch_size_for(std::uint8_t choice) {
  // Tiny batches put a cut behind nearly every line; the largest keep lines
  // at the limit whole.
  return choice < 128 ? 1 + choice % 64 : 1 + (choice - 128) * 512;
}

/// What converting the file batch by batch makes, and whether a line was too long.
struct Converted {
  std::string outfile;
  bool line_too_long = false;
};

Converted convert_in_batches(const std::string& file, std::size_t batch_size) {
  Converted converted;
  std::vector<char> out;
  for (std::size_t start = 0;;) {
    // Cut at the first line end from batch_size - 1 bytes in whose next
    // byte is there; without one, the batch runs to the end of the data.
    std::size_t cut = file.size();
    bool ends_the_data = true;
    const std::size_t from = start + batch_size - 1;
    if (from < file.size()) {
      if (const std::size_t end = end_of_first_line(file.data() + from, file.size() - from)) {
        cut = from + end;
        ends_the_data = false;
      }
    }
    const char* bytes = file.data() + start;
    const std::size_t length = length_before_ctrl_z(bytes, cut - start);
    if (length < cut - start) ends_the_data = true;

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
    start = cut;
  }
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

  const Converted converted = convert_in_batches(file, batch_size);
  if (converted.outfile != expected) __builtin_trap();
  if (converted.line_too_long != lines.failure.has_value()) __builtin_trap();
  return 0;
}
