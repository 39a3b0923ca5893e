#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "files/input_stream.h"
#include "platform/file_calls.h"

namespace decurly::testing {

inline constexpr int kFileDescriptor = 42;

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

/// A block size for the reader from one byte of the fuzz input: tiny ones,
/// ones around 128, the awkward ones around the line limit, the default.
inline std::size_t block_size_for(std::uint8_t choice) {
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

/// A fuzz input taken apart as the line reader's fuzzers read it: byte 0
/// picks the block size, byte 1 seeds the read lengths, byte 2 places the
/// fault (0: none), byte 3 (when not 0) stretches the file with a run of
/// about 32,750 bytes in its middle; the rest is the file.
struct ServedInput {
  std::size_t block_size;
  std::uint32_t seed;
  std::string file;
  std::size_t unreadable_from;  ///< where the device fault begins
};

/// Nothing for an input shorter than its four leading bytes.
inline std::optional<ServedInput> served_input_from(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return std::nullopt;
  ServedInput input{block_size_for(data[0]), data[1],
                    std::string(reinterpret_cast<const char*>(data) + 4, size - 4), 0};
  if (const std::uint8_t stretch = data[3]; stretch != 0) {
    input.file.insert(input.file.size() / 2, kTextLimit - 2 + stretch % 5, 'x');
  }
  const std::uint8_t fault = data[2];
  input.unreadable_from = fault == 0 ? std::numeric_limits<std::size_t>::max()
                                     : (fault - 1) * (input.file.size() + 1) / 254;
  return input;
}

/// The same failure at the same place, or no failure on both sides.
inline bool same_failure(const std::optional<Failure>& a, const std::optional<Failure>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->error_number == b->error_number && a->location == b->location);
}

}  // namespace decurly::testing
