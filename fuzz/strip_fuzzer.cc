// strip_codes against the literal 150-pass reference, in place and moved
// stretch by stretch: any byte of difference on any line is a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/input_stream.h"
#include "strip/strip_codes.h"
#include "support/literal_stripper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // decurly never hands the stripper a line longer than the reader allows.
  if (size > decurly::kTextLimit) size = decurly::kTextLimit;
  std::string line(reinterpret_cast<const char*>(data), size);
  const std::string expected = decurly::testing::literal_strip_codes(line);
  std::vector<char> room(line.size() + 1);  // never empty: its data is then no null pointer
  const std::size_t length = decurly::strip_codes(line.data(), line.size(), room.data(),
                                                  decurly::StripMoves::kStretchByStretch);
  if (std::string(room.data(), length) != expected) __builtin_trap();
  decurly::strip_codes(line);
  if (line != expected) __builtin_trap();
  return 0;
}
