/*
 * Forwards each virtual call to the system call of the same name, and builds on those calls the
 * loops that get past EINTR and short transfers. The loops reach the system only through the
 * `PosixCalls` they are given, so a substitute sees every attempt. They read `errno` right after a
 * negative result, before another call can change it.
 */
#include "files/posix_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace decurly {

int PosixCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t PosixCalls::read(int fd, void* buffer, std::size_t count) {
  return ::read(fd, buffer, count);
}

ssize_t PosixCalls::copy_file_range(int fd_in, off_t* offset_in, int fd_out, std::size_t count) {
  // The null output offset makes the copy land at `fd_out`'s own file position and advance it,
  // while the input position follows `offset_in`.
  return ::copy_file_range(fd_in, offset_in, fd_out, nullptr, count, 0);
}

ssize_t PosixCalls::pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t PosixCalls::write(int fd, const void* buffer, std::size_t count) {
  return ::write(fd, buffer, count);
}

int PosixCalls::close(int fd) { return ::close(fd); }

int PosixCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int PosixCalls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int PosixCalls::stat(const char* path, struct stat* info) { return ::stat(path, info); }

PosixCalls& real_posix_calls() {
  // Built on the first call and shared by all callers.
  static PosixCalls the_system;
  return the_system;
}

int open_retrying(PosixCalls& calls, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = calls.open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t pread_fully(PosixCalls& calls, int fd, void* buffer, std::size_t count, off_t offset,
                    std::size_t* read_before_a_refusal) {
  std::size_t got = 0;
  while (got < count) {
    // Buffer and offset advance together by `got`: after 3 of 10 bytes from offset 100, the next
    // call asks for 7 at offset 103. `pread` leaves the descriptor's file position alone.
    const ssize_t part = calls.pread(fd, static_cast<char*>(buffer) + got, count - got,
                                     offset + static_cast<off_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) {
      if (read_before_a_refusal != nullptr) *read_before_a_refusal = got;
      return -1;
    }
    // The end of the data is no refusal, so the caller gets a count below `count` and must compare
    // the two to notice it.
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<ssize_t>(got);
}

ssize_t read_retrying(PosixCalls& calls, int fd, void* buffer, std::size_t count) {
  ssize_t got;
  do {
    got = calls.read(fd, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

WriteOutcome write_all(PosixCalls& calls, int fd, const char* bytes, std::size_t count) {
  WriteOutcome outcome;
  // A `count` of 0 makes no call and gives a complete outcome with nothing stored.
  while (outcome.stored < count) {
    const ssize_t put = calls.write(fd, bytes + outcome.stored, count - outcome.stored);
    if (put < 0) {
      if (errno == EINTR) continue;
      outcome.errno_value = errno;
      return outcome;
    }
    // A write that takes nothing would take nothing again: looping on it
    // would hang the run, so it counts as a full medium.
    if (put == 0) {
      outcome.stored_nothing = true;
      return outcome;
    }
    outcome.stored += static_cast<std::size_t>(put);
  }
  return outcome;
}

}  // namespace decurly
