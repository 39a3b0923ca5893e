// The real InputStream against the plain line rules of support/line_rules.h, with
// the block size, the length of every read, interrupted reads and a device
// fault at some offset all taken from the fuzz input.
//
// Input: as `served_input_from` (served_file.h) takes it apart: four bytes
// for the block size, the seed of the read lengths, the place of the fault
// and a stretch of about 32,750 bytes, so that short inputs reach the line
// limit; the rest is the file.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

}  // namespace
}  // namespace decurly::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace decurly::testing;
  const std::optional<ServedInput> input = served_input_from(data, size);
  if (!input) return 0;
  const LineOutcome expected = lines_by_the_rules(input->file, input->unreadable_from);
  ServedFile calls(input->file, input->unreadable_from, input->seed);
  const LineOutcome got = read_with_the_real_stream(input->block_size, calls);
  if (got.lines != expected.lines || !same_failure(got.failure, expected.failure)) __builtin_trap();
  return 0;
}
