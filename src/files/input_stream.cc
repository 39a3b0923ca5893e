#include "files/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "files/device_name.h"
#include "files/errno_mapping.h"
#include "files/path_parts.h"

namespace decurly {
namespace {

constexpr char kCtrlZ = '\x1a';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// ENOENT from opening for reading names either the file or a directory on
// its way: the user is told which one is missing (53 or 76).
int error_number_for_missing_input(PosixCalls& calls, const std::string& name) {
  const std::string directory(directory_to_search(split_path(name)));
  struct stat info {};
  if (calls.stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return error::kFileNotFound;
  }
  return error::kMissingDirectory;
}

}  // namespace

InputStream::InputStream(const std::string& name, std::size_t block_size, PosixCalls& calls)
    : calls_(calls), block_size_(std::max<std::size_t>(block_size, 1)) {
  if (is_bad_file_name(name)) fail(error::kBadFileName, Location::kOpenInput);
  switch (device_named_by(name)) {
    case DeviceName::kNone:
      break;
    case DeviceName::kKeyboard:
      // Opens, but there is no keyboard to read lines from: the first
      // end-of-file test says so.
      keyboard_ = true;
      return;
    case DeviceName::kSerial:
      fail(error::kNoSuchFacility, Location::kOpenInput);
    default:
      fail(error::kDeviceMisused, Location::kOpenInput);
  }

  fd_ = open_retrying(calls_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    const int refusal = errno;
    if (refusal == ENOENT) fail(error_number_for_missing_input(calls_, name), Location::kOpenInput);
    fail(error_number_for_errno(refusal), Location::kOpenInput);
  }
  struct stat info {};
  if (calls_.fstat(fd_, &info) != 0) give_up(error_number_for_errno(errno), Location::kOpenInput);
  // Linux lets a directory be opened for reading; its read would then fail
  // with EISDIR. Refuse it here, as a directory given as Outfile is refused.
  if (S_ISDIR(info.st_mode)) give_up(error::kAccessDenied, Location::kOpenInput);
  device_ = info.st_dev;
  inode_ = info.st_ino;

  try {
    block_ = std::make_unique_for_overwrite<char[]>(block_size_);
  } catch (const std::bad_alloc&) {
    give_up(error::kOutOfMemory, Location::kOpenInput);
  }
  try {
    refill();
  } catch (const Failure&) {
    calls_.close(fd_);
    fd_ = -1;
    throw;
  }
}

InputStream::~InputStream() {
  // Nothing was written through this file, so there is nothing a failing
  // close could lose.
  if (fd_ >= 0) calls_.close(fd_);
}

void InputStream::give_up(int error_number, Location location) {
  calls_.close(fd_);
  fd_ = -1;
  fail(error_number, location);
}

void InputStream::refill() {
  const ssize_t got = read_retrying(calls_, fd_, block_.get(), block_size_);
  if (got < 0) fail(error_number_for_errno(errno), Location::kReadInput);
  position_ = 0;
  if (got == 0) {
    // Never read again after the end: a terminal would wait for more.
    end_ = 0;
    end_of_data_ = true;
    return;
  }
  // The block ends for good at a Ctrl-Z. Finding it once per block keeps the
  // per-line scan down to a search for CR.
  const auto* ctrl_z = static_cast<const char*>(std::memchr(block_.get(), kCtrlZ, got));
  if (ctrl_z != nullptr) {
    end_ = static_cast<std::size_t>(ctrl_z - block_.get());
    ctrl_z_in_hand_ = true;
  } else {
    end_ = static_cast<std::size_t>(got);
  }
}

bool InputStream::byte_in_hand() {
  // A loop, not an if: a pipe or terminal can deliver a block that holds
  // only a Ctrl-Z, which leaves nothing readable but ends the data.
  while (position_ == end_) {
    if (end_of_data_ || ctrl_z_in_hand_) return false;
    refill();
  }
  return true;
}

bool InputStream::at_end() {
  if (keyboard_) fail(error::kDeviceMisused, Location::kReadInput);
  return !byte_in_hand();
}

void InputStream::read_a_line(std::string& line) {
  if (keyboard_) fail(error::kDeviceMisused, Location::kReadInput);
  line.clear();
  if (!byte_in_hand()) fail(error::kNothingToRead, Location::kReadInput);
  for (;;) {
    const char* start = block_.get() + position_;
    const std::size_t available = end_ - position_;
    const auto* cr = static_cast<const char*>(std::memchr(start, kCarriageReturn, available));
    const std::size_t take = cr != nullptr ? static_cast<std::size_t>(cr - start) : available;
    if (line.size() + take > kTextLimit) fail(error::kTextTooLong, Location::kLineLength);
    try {
      line.append(start, take);
    } catch (const std::bad_alloc&) {
      fail(error::kOutOfMemory, Location::kReadInput);
    }
    position_ += take;
    if (cr != nullptr) {
      ++position_;
      // The LF of a CR LF may be the first byte of the next block.
      if (byte_in_hand() && block_[position_] == kLineFeed) ++position_;
      return;
    }
    if (!byte_in_hand()) return;
  }
}

bool InputStream::identity(unsigned long& device, unsigned long& inode) const {
  if (fd_ < 0) return false;
  device = device_;
  inode = inode_;
  return true;
}

}  // namespace decurly
