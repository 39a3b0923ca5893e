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
#include <limits>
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
  std::string expected_outfile;
  for (const std::string& line : expected.lines) {
    expected_outfile += literal_strip_codes(line) + "\r\n";
  }
  ServedFile calls(file, unreadable_from, seed);
  const Outcome got = convert_with_the_real_stream(block_size, calls);
  if (got.outfile != expected_outfile || !same(got.failure, expected.failure)) __builtin_trap();
  return 0;
}
