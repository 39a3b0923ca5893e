// The one-thread conversion against the plain line rules of support/line_rules.h and
// the literal stripper: the real InputStream hands out the lines in hand
// many at a time (read_lines), with the block size, the length of every
// read, interrupted reads and a device fault all taken from the fuzz input,
// and convert_lines makes them, as convert_on_one_thread does. What it makes
// must be every line stripped and ended with CR LF, never more than
// kLongestStretch bytes at a time, with the same failure at the same place.
//
// Input: as for line_reader_fuzzer: byte 0 picks the block size, byte 1
// seeds the read lengths, byte 2 places the fault (0: none), byte 3 (when
// not 0) stretches the file with a run of about 32,750 bytes in its middle;
// the rest is the file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/line_batch.h"
#include "files/input_stream.h"
#include "served_file.h"
#include "support/line_rules.h"
#include "support/literal_stripper.h"

namespace decurly::testing {
namespace {

constexpr char kGuard = '\xa5';

/// What the conversion writes, and the failure it ends in.
struct Outcome {
  std::string outfile;
  std::optional<Failure> failure;
};

Outcome convert_with_the_real_stream(std::size_t block_size, FileCalls& calls) {
  Outcome outcome;
  // The room the writer gives, with guard bytes behind it that must stay.
  std::vector<char> room(kLongestStretch + 64, kGuard);
  try {
    InputStream input("fuzzed.txt", block_size, calls);
    while (!input.at_end()) {
      const InputStream::Lines lines = input.read_lines();
      if (lines.bytes.empty()) __builtin_trap();  // only at the end
      const ConvertedBatch made =
          convert_lines(lines.bytes.data(), lines.bytes.size(), lines.ends_the_data, room.data());
      for (std::size_t i = kLongestStretch; i < room.size(); ++i) {
        if (room[i] != kGuard) __builtin_trap();  // written past the room
      }
      outcome.outfile.append(room.data(), made.length);
      if (made.line_too_long) throw Failure{error::kTextTooLong, Location::kLineLength};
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
  std::string expected_outfile;
  for (const std::string& line : expected.lines) {
    expected_outfile += literal_strip_codes(line) + "\r\n";
  }
  ServedFile calls(input->file, input->unreadable_from, input->seed);
  const Outcome got = convert_with_the_real_stream(input->block_size, calls);
  if (got.outfile != expected_outfile || !same_failure(got.failure, expected.failure)) {
    __builtin_trap();
  }
  return 0;
}
