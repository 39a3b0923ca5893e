#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace decurly {

/// The system calls of decurly's streams, one virtual function each, so that
/// a test can stand in for the system and hand back any errno at any call.
/// The real ones are `real_posix_calls()`. Each returns as the system call
/// does (-1 and errno on a refusal); the retrying helpers below add the
/// handling of EINTR and of writes that store only part of a request.
class PosixCalls {
 public:
  virtual ~PosixCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buffer, std::size_t count);
  virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t write(int fd, const void* buffer, std::size_t count);
  virtual ssize_t copy_file_range(int fd_in, off_t* offset_in, int fd_out, std::size_t count);
  virtual int close(int fd);
  virtual int ftruncate(int fd, off_t length);
  virtual int fstat(int fd, struct stat* info);
  virtual int stat(const char* path, struct stat* info);
};

/// The system itself.
PosixCalls& real_posix_calls();

/// `calls.open`, tried again for as long as a signal interrupts it (an open
/// of a FIFO can wait for the other end). -1 with errno on a refusal.
int open_retrying(PosixCalls& calls, const char* path, int flags, mode_t mode = 0);

/// `calls.read`, tried again when a signal interrupts it before any byte has
/// arrived. The byte count (0 at the end of the data), or -1 with errno.
ssize_t read_retrying(PosixCalls& calls, int fd, void* buffer, std::size_t count);

/// `calls.pread` until `count` bytes from `offset` are in, the end of the
/// data comes first, or a read is refused; interruptions are tried again.
/// The byte count, or -1 with errno; then the bytes read before the refusal
/// are in `buffer`, and `read_before_a_refusal`, when given, says how many.
ssize_t pread_fully(PosixCalls& calls, int fd, void* buffer, std::size_t count, off_t offset,
                    std::size_t* read_before_a_refusal = nullptr);

/// How a `write_all` went.
struct WriteOutcome {
  std::size_t stored = 0;       ///< bytes the system took, from the front
  int errno_value = 0;          ///< the refusal, 0 when there was none
  bool stored_nothing = false;  ///< a write took 0 bytes: the medium is full
  bool complete() const { return errno_value == 0 && !stored_nothing; }
};

/// Writes all `count` bytes: a write that stores part of them is followed by
/// one for the rest, one interrupted by a signal is tried again. Stops at the
/// first refusal, or at a write that stores nothing at all.
WriteOutcome write_all(PosixCalls& calls, int fd, const char* bytes, std::size_t count);

}  // namespace decurly
