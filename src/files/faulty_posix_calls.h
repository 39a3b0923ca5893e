#pragma once

#include <cerrno>
#include <cstddef>
#include <vector>

#include "files/posix_calls.h"

namespace decurly {

/// Stands in for the system in tests: every call goes through to it, except
/// the faults asked for. Counts start at 1; 0 means "never".
class FaultyPosixCalls : public PosixCalls {
 public:
  int fail_read_at = 0;  ///< this read is refused with `read_errno`
  int read_errno = EIO;
  int fail_write_at = 0;                 ///< this write is refused with `write_errno`...
  int write_errno = ENOSPC;              ///< ...or, when 0, stores nothing and returns 0
  bool interrupt_every_call = false;     ///< each open, read and write first fails with EINTR
  std::size_t most_bytes_per_write = 0;  ///< a write stores at most this many (0: no limit)
  int close_errno = 0;  ///< each close releases the descriptor, then reports this (0: success)

  int reads = 0;   ///< reads that reached the stand-in, interruptions not counted
  int writes = 0;  ///< the same for writes
  std::vector<std::size_t> write_sizes;  ///< the bytes each of them asked to write
  std::size_t bytes_stored = 0;
  int interruptions = 0;

  int open(const char* path, int flags, mode_t mode) override {
    if (interrupted()) return -1;
    return PosixCalls::open(path, flags, mode);
  }

  ssize_t read(int fd, void* buffer, std::size_t count) override {
    if (interrupted()) return -1;
    if (++reads == fail_read_at) {
      errno = read_errno;
      return -1;
    }
    return PosixCalls::read(fd, buffer, count);
  }

  int close(int fd) override {
    const int result = PosixCalls::close(fd);
    if (close_errno == 0) return result;
    errno = close_errno;
    return -1;
  }

  ssize_t write(int fd, const void* buffer, std::size_t count) override {
    if (interrupted()) return -1;
    write_sizes.push_back(count);
    if (++writes == fail_write_at) {
      if (write_errno == 0) return 0;
      errno = write_errno;
      return -1;
    }
    if (most_bytes_per_write != 0 && count > most_bytes_per_write) count = most_bytes_per_write;
    const ssize_t put = PosixCalls::write(fd, buffer, count);
    if (put > 0) bytes_stored += static_cast<std::size_t>(put);
    return put;
  }

 private:
  // Each call is interrupted once and goes through when it is tried again.
  bool interrupted() {
    if (!interrupt_every_call) return false;
    if (just_interrupted_) {
      just_interrupted_ = false;
      return false;
    }
    just_interrupted_ = true;
    ++interruptions;
    errno = EINTR;
    return true;
  }

  bool just_interrupted_ = false;
};

}  // namespace decurly
