#include "platform/file_calls.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/mapped_windows.h"
#include "platform/signals.h"

namespace decurly {
namespace {

FileFacts facts_from(const struct stat& info) {
  FileFacts facts;
  if (S_ISREG(info.st_mode)) {
    facts.kind = FileFacts::Kind::kRegular;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.modified_seconds = info.st_mtim.tv_sec;
    facts.modified_nanoseconds = info.st_mtim.tv_nsec;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = FileFacts::Kind::kDirectory;
  }
  facts.device = static_cast<std::uint64_t>(info.st_dev);
  facts.inode = static_cast<std::uint64_t>(info.st_ino);
  return facts;
}

// What a call takes at most while a request is pending: a pipe or FIFO
// that says it has room takes this much without waiting.
constexpr std::size_t kAtOnce = PIPE_BUF;

// While a break or stop request is pending, a read or write of a pipe, a
// FIFO or a device goes ahead only when it need not wait: false when it
// would, else true with `count` cut to what it takes at once. A Ctrl+C that
// came between two writes so ends the wait the next one would begin, as it
// ends one it interrupts. A signal noted just before the check is seen by
// it; one in the few instructions between the check and the call is not,
// and a second signal then ends the wait.
bool goes_ahead_at_once(int fd, short events, std::size_t& count) {
  if (requested_way_out() == 0) return true;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return true;
  pollfd ready{fd, events, 0};
  if (::poll(&ready, 1, 0) != 1) return false;
  count = std::min(count, kAtOnce);
  return true;
}

std::uint64_t page_size() {
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

int FileCalls::open(const char* path, OpenFor purpose) {
  if (purpose == OpenFor::kReading) return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

std::ptrdiff_t FileCalls::read(int fd, void* buffer, std::size_t count) {
  if (!goes_ahead_at_once(fd, POLLIN, count)) {
    errno = EINTR;
    return -1;
  }
  return ::read(fd, buffer, count);
}

std::ptrdiff_t FileCalls::pread(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
  return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}

std::ptrdiff_t FileCalls::write(int fd, const void* buffer, std::size_t count) {
  if (!goes_ahead_at_once(fd, POLLOUT, count)) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, buffer, count);
}

std::ptrdiff_t FileCalls::copy(int fd_in, std::uint64_t* offset_in, int fd_out, std::size_t count) {
  auto from = static_cast<off_t>(*offset_in);
  const ssize_t copied = ::copy_file_range(fd_in, &from, fd_out, nullptr, count, 0);
  *offset_in = static_cast<std::uint64_t>(from);
  return copied;
}

const char* FileCalls::map(int fd, std::uint64_t offset, std::size_t count) {
  const std::uint64_t page = page_size();
  const std::size_t ahead = static_cast<std::size_t>(offset % page);
  const std::size_t length = count + ahead;
  void* start =
      ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset - ahead));
  if (start == MAP_FAILED) return nullptr;
  // Read once, front to back: the system reads ahead and drops what is behind.
  ::madvise(start, length, MADV_SEQUENTIAL);
  if (!guard_window(start, length)) {
    ::munmap(start, length);
    errno = EAGAIN;
    return nullptr;
  }
  return static_cast<const char*>(start) + ahead;
}

bool FileCalls::unmap(const char* view, std::size_t count) {
  const std::uint64_t page = page_size();
  const auto ahead = reinterpret_cast<std::uintptr_t>(view) % page;
  char* start = const_cast<char*>(view) - ahead;
  const bool whole = stop_guarding_window(start);
  ::munmap(start, count + ahead);
  return whole;
}

int FileCalls::close(int fd) { return ::close(fd); }

int FileCalls::truncate(int fd, std::uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length));
}

int FileCalls::facts_of(int fd, FileFacts& facts) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  facts = facts_from(info);
  return 0;
}

int FileCalls::facts_of_name(const char* path, FileFacts& facts) {
  struct stat info {};
  if (::stat(path, &info) != 0) return -1;
  facts = facts_from(info);
  return 0;
}

FileCalls& real_file_calls() {
  static FileCalls the_system;
  return the_system;
}

}  // namespace decurly
