#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/file_calls.h"

namespace decurly {

/// Stands in for the system in tests: every call goes through to it, except
/// the faults asked for. Counts start at 1; 0 means "never". The faults are
/// set before the calls begin; the counts may be kept from several threads
/// at once, as `InputStream::read_at` is called.
class FaultyFileCalls : public FileCalls {
 public:
  int fail_read_at = 0;  ///< this read is refused with `read_errno`
  int read_errno = EIO;
  int fail_pread_at = 0;  ///< this pread is refused with `pread_errno`
  int pread_errno = EIO;
  int fail_write_at = 0;     ///< this write is refused with `write_errno`...
  int write_errno = ENOSPC;  ///< ...or, when 0, stores nothing and returns 0
  int fail_copy_at = 0;      ///< this copy is refused with `copy_errno`
  int copy_errno = EXDEV;
  /// Each open, read, pread, write and copy first fails with EINTR.
  bool interrupt_every_call = false;
  // At most this many bytes (0: no limit) are taken by each...
  std::size_t most_bytes_per_read = 0;   ///< ...read or pread
  std::size_t most_bytes_per_write = 0;  ///< ...write
  std::size_t most_bytes_per_copy = 0;   ///< ...copy
  int close_errno = 0;     ///< each close releases the descriptor, then reports this (0: success)
  int truncate_errno = 0;  ///< each truncate is refused with this (0: goes through)
  std::atomic<int> truncates = 0;
  bool refuse_maps = false;  ///< every map is refused with ENOMEM
  /// `action` runs once, on whichever thread makes it, just before the
  /// `act_before`-th call of `act_on` goes to the system (for a map: just
  /// after the system has made it, before anything is read from it): to
  /// change a file at a known point of a run.
  enum class Call { kNone, kRead, kPread, kCopy, kMap };
  Call act_on = Call::kNone;
  int act_before = 0;
  std::function<void()> action;
  std::atomic<bool> acted = false;  ///< `action` has run

  std::atomic<int> reads = 0;   ///< reads that reached the stand-in, interruptions not counted
  std::atomic<int> preads = 0;  ///< the same for preads
  std::atomic<int> writes = 0;  ///< the same for writes
  std::atomic<int> copies = 0;  ///< the same for copies
  std::atomic<int> maps = 0;    ///< maps asked for, refused ones too
  std::atomic<int> spoiled_views = 0;         ///< views that `unmap` found spoiled
  std::vector<std::size_t> write_sizes;       ///< the bytes each write asked to write, in order
  std::atomic<std::size_t> bytes_stored = 0;  ///< by writes
  std::atomic<std::size_t> bytes_copied = 0;  ///< by copies
  std::atomic<int> interruptions = 0;

  int open(const char* path, OpenFor purpose) override {
    if (interrupted()) return -1;
    return FileCalls::open(path, purpose);
  }

  std::ptrdiff_t read(int fd, void* buffer, std::size_t count) override {
    if (interrupted()) return -1;
    const int read_number = ++reads;
    act(Call::kRead, read_number);
    if (read_number == fail_read_at) {
      errno = read_errno;
      return -1;
    }
    return FileCalls::read(fd, buffer, at_most(count, most_bytes_per_read));
  }

  std::ptrdiff_t pread(int fd, void* buffer, std::size_t count, std::uint64_t offset) override {
    if (interrupted()) return -1;
    const int pread_number = ++preads;
    act(Call::kPread, pread_number);
    if (pread_number == fail_pread_at) {
      errno = pread_errno;
      return -1;
    }
    return FileCalls::pread(fd, buffer, at_most(count, most_bytes_per_read), offset);
  }

  int close(int fd) override {
    const int result = FileCalls::close(fd);
    if (close_errno == 0) return result;
    errno = close_errno;
    return -1;
  }

  int truncate(int fd, std::uint64_t length) override {
    ++truncates;
    if (truncate_errno == 0) return FileCalls::truncate(fd, length);
    errno = truncate_errno;
    return -1;
  }

  std::ptrdiff_t write(int fd, const void* buffer, std::size_t count) override {
    if (interrupted()) return -1;
    {
      const std::lock_guard lock(write_sizes_mutex_);
      write_sizes.push_back(count);
    }
    if (++writes == fail_write_at) {
      if (write_errno == 0) return 0;
      errno = write_errno;
      return -1;
    }
    const std::ptrdiff_t put = FileCalls::write(fd, buffer, at_most(count, most_bytes_per_write));
    if (put > 0) bytes_stored += static_cast<std::size_t>(put);
    return put;
  }

  const char* map(int fd, std::uint64_t offset, std::size_t count) override {
    const int map_number = ++maps;
    if (refuse_maps) {
      errno = ENOMEM;
      return nullptr;
    }
    const char* view = FileCalls::map(fd, offset, count);
    if (view != nullptr) act(Call::kMap, map_number);
    return view;
  }

  bool unmap(const char* view, std::size_t count) override {
    const bool whole = FileCalls::unmap(view, count);
    if (!whole) ++spoiled_views;
    return whole;
  }

  std::ptrdiff_t copy(int fd_in, std::uint64_t* offset_in, int fd_out, std::size_t count) override {
    if (interrupted()) return -1;
    const int copy_number = ++copies;
    act(Call::kCopy, copy_number);
    if (copy_number == fail_copy_at) {
      errno = copy_errno;
      return -1;
    }
    const std::ptrdiff_t copied =
        FileCalls::copy(fd_in, offset_in, fd_out, at_most(count, most_bytes_per_copy));
    if (copied > 0) bytes_copied += static_cast<std::size_t>(copied);
    return copied;
  }

 private:
  void act(Call call, int number) {
    if (call == act_on && number == act_before && action && !acted.exchange(true)) action();
  }

  static std::size_t at_most(std::size_t count, std::size_t limit) {
    return limit != 0 && count > limit ? limit : count;
  }

  // Each call is interrupted once and goes through when it is tried again
  // (on one thread; calls from several share the turn).
  bool interrupted() {
    if (!interrupt_every_call) return false;
    if (just_interrupted_.exchange(false)) return false;
    just_interrupted_ = true;
    ++interruptions;
    errno = EINTR;
    return true;
  }

  std::atomic<bool> just_interrupted_ = false;
  std::mutex write_sizes_mutex_;
};

}  // namespace decurly
