// The real InputStream against the plain line rules of support/line_rules.h, with
// the block size, the length of every read, interrupted reads and a device
// fault at some offset all taken from the fuzz input.
//
// Input: byte 0 picks the block size, byte 1 seeds the read lengths, byte 2
// places the fault (0: none), byte 3 (when not 0) stretches the file with a
// run of about 32,750 bytes in its middle, so that short inputs reach the
// line limit; the rest is the file.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "files/input_stream.h"
#include "served_file.h"
#include "support/line_rules.h"

namespace decurly::testing {
namespace {

LineOutcome read_with_the_real_stream(std::size_t block_size, FileCalls& calls) {
  LineOutcome outcome;
  try {
    InputStream input("fuzzed.txt", block_size, calls);
    std::string line;  // reused from line to line, as the conversion loop does
    for (;;) {
      const bool at_end = input.at_end();
      if (input.at_end() != at_end) __builtin_trap();  // the test consumes nothing
      if (at_end) break;
      input.read_a_line(line);
      outcome.lines.push_back(line);
    }
  } catch (const Failure& failure) {
    outcome.failure = failure;
  }
  return outcome;
}

bool same(const std::optional<Failure>& a, const std::optional<Failure>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->error_number == b->error_number && a->location == b->location);
}

}  // namespace
}  // namespace decurly::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace decurly::testing;
  if (size < 4) return 0;
  const std::size_t block_size = block_size_for(data[0]);
  const std::uint32_t seed = data[1];
  const std::uint8_t fault = data[2];
  const std::uint8_t stretch = data[3];
  std::string file(reinterpret_cast<const char*>(data) + 4, size - 4);
  if (stretch != 0) {
    file.insert(file.size() / 2, decurly::kTextLimit - 2 + stretch % 5, 'x');
  }
  const std::size_t unreadable_from =
      fault == 0 ? std::numeric_limits<std::size_t>::max() : (fault - 1) * (file.size() + 1) / 254;

  const LineOutcome expected = lines_by_the_rules(file, unreadable_from);
  ServedFile calls(file, unreadable_from, seed);
  const LineOutcome got = read_with_the_real_stream(block_size, calls);
  if (got.lines != expected.lines || !same(got.failure, expected.failure)) __builtin_trap();
  return 0;
}
