// The one-thread conversion against the plain line rules of support/line_rules.h and
// the literal stripper: the real InputStream hands out the lines in hand
// many at a time (read_lines), with the block size, the length of every
// read, interrupted reads and a device fault all taken from the fuzz input,
// and they are made as convert_on_one_thread makes them: into a device, in
// pieces of kLinesAtATime converted whole; into a file, all the lines in
// hand, the lines that stay (lines_that_stay) as they are and the others
// converted as many at a time as fit (lines_at_once), the reader leaving
// the Ctrl-Z to them and the lines that change looked through for it. What it makes must
// be every line stripped and ended with CR LF, never more than
// kLongestStretch bytes at a time, with the same failure at the same place.
//
// Input: as for line_reader_fuzzer: byte 0 picks the block size, byte 1
// seeds the read lengths, byte 2 places the fault (0: none), byte 3 (when
// not 0) stretches the file with a run of about 32,750 bytes in its middle;
// the rest is the file. The lowest bit of byte 1 picks a device or a file.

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

Outcome convert_with_the_real_stream(std::size_t block_size, bool into_a_file, FileCalls& calls) {
  Outcome outcome;
  // The room the writer gives, with guard bytes behind it that must stay.
  std::vector<char> room(kLongestStretch + 64, kGuard);
  try {
    InputStream input("fuzzed.txt", block_size, calls);
    const bool finds_ctrl_z = into_a_file && input.leave_ctrl_z_to_caller();
    if (into_a_file && !finds_ctrl_z) __builtin_trap();  // the file is a regular one
    while (!input.at_end()) {
      const InputStream::Lines lines =
          input.read_lines(into_a_file ? SIZE_MAX : InputStream::kLinesAtATime);
      if (lines.bytes.empty() && !input.at_end()) __builtin_trap();  // only at the end
      const char* at = lines.bytes.data();
      const char* const end = at + lines.bytes.size();
      while (at < end) {
        if (into_a_file) {
          const BatchPiece stays =
              lines_that_stay(at, static_cast<std::size_t>(end - at), lines.ends_the_data);
          outcome.outfile.append(at, stays.length);
          at += stays.length;
          if (at == end) break;
        }
        std::size_t take = lines_at_once(at, static_cast<std::size_t>(end - at));
        if (take == 0 || take > static_cast<std::size_t>(end - at)) __builtin_trap();
        bool ends_the_data = lines.ends_the_data && at + take == end;
        if (finds_ctrl_z) {
          if (const std::size_t before = length_before_ctrl_z(at, take); before < take) {
            take = before;
            ends_the_data = true;
          }
        }
        const ConvertedBatch made = convert_lines(at, take, ends_the_data, room.data());
        for (std::size_t i = kLongestStretch; i < room.size(); ++i) {
          if (room[i] != kGuard) __builtin_trap();  // written past the room
        }
        outcome.outfile.append(room.data(), made.length);
        if (made.line_too_long) throw Failure{error::kTextTooLong, Location::kLineLength};
        at += take;
        if (ends_the_data && at < end) {
          input.end_data_at(at);
          break;
        }
      }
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
  const bool into_a_file = size > 1 && (data[1] & 1) != 0;
  const Outcome got = convert_with_the_real_stream(input->block_size, into_a_file, calls);
  if (got.outfile != expected_outfile || !same_failure(got.failure, expected.failure)) {
    __builtin_trap();
  }
  return 0;
}
