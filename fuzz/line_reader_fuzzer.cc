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
#include "platform/file_calls.h"
#include "support/line_rules.h"

namespace decurly::testing {
namespace {

constexpr int kFileDescriptor = 42;

/// Serves `bytes` as the one file there is: each read hands over anything
/// from one byte to all that was asked for, now and then a read is
/// interrupted before any byte arrives, and reading at `unreadable_from` or
/// later fails with EIO.
class ServedFile : public FileCalls {
 public:
  ServedFile(std::string_view bytes, std::size_t unreadable_from, std::uint32_t seed)
      : bytes_(bytes), unreadable_from_(unreadable_from), state_(seed * 2654435761u | 1u) {}

  int open(const char*, OpenFor purpose) override {
    if (purpose != OpenFor::kReading) std::abort();
    return kFileDescriptor;
  }
  int facts_of(int fd, FileFacts& facts) override {
    if (fd != kFileDescriptor) std::abort();
    facts = {};
    facts.kind = FileFacts::Kind::kRegular;
    facts.device = 1;
    facts.inode = 1;
    return 0;
  }
  int facts_of_name(const char*, FileFacts&) override {
    errno = ENOENT;
    return -1;
  }
  int close(int fd) override {
    if (fd != kFileDescriptor) std::abort();
    return 0;
  }
  std::ptrdiff_t write(int, const void*, std::size_t) override { std::abort(); }

  std::ptrdiff_t read(int fd, void* buffer, std::size_t count) override {
    if (fd != kFileDescriptor || count == 0) std::abort();
    const std::uint32_t roll = next_random();
    if (roll % 16 == 0) {
      errno = EINTR;
      return -1;
    }
    if (offset_ >= unreadable_from_) {
      errno = EIO;
      return -1;
    }
    std::size_t length = std::min(
        {count, bytes_.size() - std::min(offset_, bytes_.size()), unreadable_from_ - offset_});
    // Half the reads are short, as from a pipe or a slow device.
    if (length > 1 && roll % 32 >= 16) length = 1 + (roll >> 8) % length;
    std::memcpy(buffer, bytes_.data() + offset_, length);
    offset_ += length;
    return static_cast<std::ptrdiff_t>(length);
  }

 private:
  std::uint32_t next_random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  std::string_view bytes_;
  std::size_t unreadable_from_;
  std::uint32_t state_;
  std::size_t offset_ = 0;
};

std::size_t block_size_for(std::uint8_t choice) {
  constexpr std::array<std::size_t, 8> kAwkward = {256,   4095,  4096,  32749,
                                                   32750, 32751, 32752, 65536};
  switch (choice % 4) {
    case 0:
      return 1 + (choice >> 2) % 8;
    case 1:
      return 120 + (choice >> 2) % 16;
    case 2:
      return kAwkward[(choice >> 2) % kAwkward.size()];
    default:
      return InputStream::kDefaultBlockSize;
  }
}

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
