#pragma once

#include <cstddef>
#include <cstdint>

namespace decurly {

/// What the system says about a file, open or named.
struct FileFacts {
  /// kRegular: a plain file. On Windows a file marked hidden or system is
  /// kOther, as a device is: decurly's probe finds neither.
  enum class Kind { kRegular, kDirectory, kOther };
  Kind kind = Kind::kOther;
  std::uint64_t device = 0;  ///< with `inode`, tells one file from another (Windows:
                             ///< the volume's serial number and the file index)
  std::uint64_t inode = 0;
  std::uint64_t size = 0;  ///< bytes, for a regular file
  /// When a regular file's bytes last changed, as the system keeps it.
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;

  /// The same file, under whatever names (hard and symbolic links).
  bool same_file_as(const FileFacts& other) const {
    return device == other.device && inode == other.inode;
  }
};

/// What a file is opened for.
enum class OpenFor {
  kReading,    ///< an existing file, for reading only
  kReplacing,  ///< for writing only: created, or cut to length 0
};

/// The system calls of decurly's streams, one virtual function each, so that
/// a test can stand in for the system and hand back any errno at any call.
/// The real ones are `real_file_calls()`. Each returns as the system call
/// does (-1 and errno on a refusal); the retrying helpers below add the
/// handling of EINTR and of writes that store only part of a request.
/// A file opened here never becomes the controlling terminal and is not
/// inherited by programs started later.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  /// A descriptor, or -1. A new file may be read and written by everyone the
  /// user's file-creation mask lets.
  virtual int open(const char* path, OpenFor purpose);
  virtual std::ptrdiff_t read(int fd, void* buffer, std::size_t count);
  /// Reads at `offset` without moving the file position; safe from several
  /// threads at once.
  virtual std::ptrdiff_t pread(int fd, void* buffer, std::size_t count, std::uint64_t offset);
  virtual std::ptrdiff_t write(int fd, const void* buffer, std::size_t count);
  /// Copies up to `count` bytes from `fd_in` at `*offset_in` (moved on by
  /// what was copied) to `fd_out` at its position, inside the system.
  /// EXDEV, EINVAL, ENOSYS, EOPNOTSUPP or EBADF: not between these two.
  virtual std::ptrdiff_t copy(int fd_in, std::uint64_t* offset_in, int fd_out, std::size_t count);
  /// A read-only view of `count` bytes (at least 1) of the regular file
  /// open on `fd` from `offset`, which it held when this was called, to be
  /// read from start to end on any thread without a copy into decurly's
  /// memory; nullptr with errno when the system will not map it (Windows
  /// never does). A byte the file no longer holds when it is read (the file
  /// has become shorter) reads as 0, and `unmap` says so: no signal.
  virtual const char* map(int fd, std::uint64_t offset, std::size_t count);
  /// Lets go of a view `map` gave, with the same `count`: its bytes are no
  /// longer in decurly's memory. False when some of them were read after the
  /// file had lost them.
  virtual bool unmap(const char* view, std::size_t count);
  virtual int close(int fd);
  /// Cuts the file open on `fd` to `length` bytes. 0, or -1 with errno.
  virtual int truncate(int fd, std::uint64_t length);
  /// 0 and `facts` filled in, or -1 with errno.
  virtual int facts_of(int fd, FileFacts& facts);
  /// The same for a name, symbolic links followed.
  virtual int facts_of_name(const char* path, FileFacts& facts);
};

/// The system itself.
FileCalls& real_file_calls();

/// The helpers below try a call again when a signal interrupts it (EINTR),
/// except when a break or stop request is pending (`requested_way_out`):
/// the call waited where it could have waited for ever (an open of a FIFO
/// for its other end, a read or write of a pipe, a FIFO or a device), and
/// the helper gives up with EINTR, for the caller to end the run by that
/// request; so does a write that the signal cut short. While a request is
/// pending, the real `read` and `write` of anything but a regular file no
/// longer wait at all: they take what can be taken at once, or give EINTR,
/// and `write_all` ends there. A Ctrl+C so ends a run into a pipe, a FIFO
/// or a device at its next write, whether or not a call was waiting when
/// it came; a call on a regular file is never cut short, so a conversion
/// into a file runs to its end.

/// `calls.open`, tried again when a signal interrupts it (an open of a FIFO
/// can wait for the other end). -1 with errno on a refusal.
int open_retrying(FileCalls& calls, const char* path, OpenFor purpose);

/// `calls.read`, tried again when a signal interrupts it before any byte has
/// arrived. The byte count (0 at the end of the data), or -1 with errno.
std::ptrdiff_t read_retrying(FileCalls& calls, int fd, void* buffer, std::size_t count);

/// `calls.pread` until `count` bytes from `offset` are in, the end of the
/// data comes first, or a read is refused; interruptions are tried again.
/// The byte count, or -1 with errno; then the bytes read before the refusal
/// are in `buffer`, and `read_before_a_refusal`, when given, says how many.
std::ptrdiff_t pread_fully(FileCalls& calls, int fd, void* buffer, std::size_t count,
                           std::uint64_t offset, std::size_t* read_before_a_refusal = nullptr);

/// How a `write_all` went.
struct WriteOutcome {
  std::size_t stored = 0;       ///< bytes the system took, from the front
  int errno_value = 0;          ///< the refusal, 0 when there was none
  bool stored_nothing = false;  ///< a write took 0 bytes: the medium is full
  bool complete() const { return errno_value == 0 && !stored_nothing; }
};

/// Writes all `count` bytes: a write that stores part of them is followed by
/// one for the rest, one interrupted by a signal is tried again. Stops at the
/// first refusal, at a write that stores nothing at all, and, with EINTR,
/// at a write interrupted or cut short while a request is pending.
WriteOutcome write_all(FileCalls& calls, int fd, const char* bytes, std::size_t count);

}  // namespace decurly
