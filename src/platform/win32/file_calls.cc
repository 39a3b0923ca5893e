#include "platform/file_calls.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/signals.h"
#include "platform/win32/console_events.h"
#include "platform/win32/console_handles.h"
#include "platform/win32/reserved_device_names.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_refusal.h"

namespace decurly {
namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kLargestRequest = 1 << 30;

DWORD request_size(std::size_t count) {
  return static_cast<DWORD>(std::min(count, kLargestRequest));
}

int refused(DWORD error_code) {
  note_windows_refusal(error_code);
  return -1;
}

// Windows' own device names are refused before Windows sees them: "nul.txt"
// or "con" would otherwise open a device where the user meant a file.
bool names_a_windows_device(const char* path) {
  if (!is_reserved_device_name(path)) return false;
  note_windows_refusal(ERROR_INVALID_NAME);
  return true;
}

FileFacts facts_from(const BY_HANDLE_FILE_INFORMATION& info) {
  FileFacts facts;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = FileFacts::Kind::kDirectory;
  } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0) {
    // A hidden or system file is no plain file for decurly: the probe does
    // not find it.
    facts.kind = FileFacts::Kind::kRegular;
  }
  facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // Windows counts in 100 nanoseconds since 1601; only changes are compared.
  const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                              info.ftLastWriteTime.dwLowDateTime;
  facts.modified_seconds = static_cast<std::int64_t>(ticks / 10'000'000);
  facts.modified_nanoseconds = static_cast<std::int64_t>(ticks % 10'000'000 * 100);
  facts.device = info.dwVolumeSerialNumber;
  facts.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return facts;
}

int facts_of_handle(HANDLE handle, FileFacts& facts) {
  // A pipe or a console has no file index: it is its own handle, which no
  // file's identity can equal.
  if (const DWORD type = GetFileType(handle); type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return refused(GetLastError());
    facts = FileFacts{};
    facts.device = ~std::uint64_t{0xFF} | type;
    facts.inode = reinterpret_cast<std::uintptr_t>(handle);
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return refused(GetLastError());
  facts = facts_from(info);
  return 0;
}

// A descriptor for `handle`, so that the code above the platform holds
// files as it does everywhere; the C runtime only keeps the table; every
// read and write goes to the handle itself, never through its text mode.
int descriptor_for(HANDLE handle, int access) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), access | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return refused(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

// A read or write of a pipe, a console or a device, which could wait for
// ever: refused with EINTR at once while a break or stop request is pending,
// and cut short (ERROR_OPERATION_ABORTED, then EINTR) by one that comes
// while it waits. A disk file's call always runs its course.
class WaitingCall {
 public:
  explicit WaitingCall(HANDLE handle) : waits_(GetFileType(handle) != FILE_TYPE_DISK) {
    if (waits_) note_waiting_call(true);
  }
  ~WaitingCall() {
    if (waits_) note_waiting_call(false);
  }
  WaitingCall(const WaitingCall&) = delete;
  WaitingCall& operator=(const WaitingCall&) = delete;

  /// True when a request is pending already: the call is not made.
  bool refused() const {
    if (!waits_ || requested_way_out() == 0) return false;
    errno = EINTR;
    return true;
  }

 private:
  bool waits_;
};

// A call cut short by a request says so as an interrupted one does elsewhere.
int refused_or_interrupted(DWORD error_code) {
  if (error_code != ERROR_OPERATION_ABORTED) return refused(error_code);
  errno = EINTR;
  return -1;
}

}  // namespace

int FileCalls::open(const char* path, OpenFor purpose) {
  if (names_a_windows_device(path)) return -1;
  const std::wstring name = wide_from_utf8(path);
  if (purpose == OpenFor::kReading) {
    // Others may go on reading and writing the file, as on any system
    // without mandatory locks.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return refused(GetLastError());
    return descriptor_for(handle, _O_RDONLY);
  }
  // Windows refuses to write a read-only file, but a program that runs with
  // every right (Wine as root) would be let through: the mark is looked at
  // first, so that a read-only Outfile is refused everywhere.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return refused(ERROR_ACCESS_DENIED);
  }
  // Opened where it is and cut to length 0, not made anew: an existing
  // Outfile keeps its place and its attributes (a hidden file stays hidden,
  // which CREATE_ALWAYS would refuse).
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refused(GetLastError());
  if (!SetEndOfFile(handle)) {
    const DWORD refusal = GetLastError();
    CloseHandle(handle);
    return refused(refusal);
  }
  return descriptor_for(handle, _O_WRONLY);
}

std::ptrdiff_t FileCalls::read(int fd, void* buffer, std::size_t count) {
  const HANDLE handle = handle_of(fd);
  const WaitingCall call(handle);
  if (call.refused()) return -1;
  DWORD got = 0;
  if (ReadFile(handle, buffer, request_size(count), &got, nullptr)) return got;
  const DWORD refusal = GetLastError();
  // A pipe whose writer has gone has simply ended.
  if (refusal == ERROR_BROKEN_PIPE || refusal == ERROR_HANDLE_EOF) return 0;
  return refused_or_interrupted(refusal);
}

std::ptrdiff_t FileCalls::pread(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
  // The offset goes with the request, so that threads reading the same file
  // at once do not move each other's place.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(handle_of(fd), buffer, request_size(count), &got, &at)) return got;
  const DWORD refusal = GetLastError();
  if (refusal == ERROR_HANDLE_EOF) return 0;
  return refused(refusal);
}

std::ptrdiff_t FileCalls::write(int fd, const void* buffer, std::size_t count) {
  const HANDLE handle = handle_of(fd);
  const WaitingCall call(handle);
  if (call.refused()) return -1;
  DWORD put = 0;
  if (WriteFile(handle, buffer, request_size(count), &put, nullptr)) return put;
  return refused_or_interrupted(GetLastError());
}

std::ptrdiff_t FileCalls::copy(int, std::uint64_t*, int, std::size_t) {
  // Windows has no copy of a part of one open file into another; the lines
  // go through decurly's buffer.
  errno = ENOSYS;
  return -1;
}

const char* FileCalls::map(int, std::uint64_t, std::size_t) {
  // Infile is read into decurly's buffers: a view of a file that another
  // program shortens would fault with no way to go on.
  errno = ENOSYS;
  return nullptr;
}

bool FileCalls::unmap(const char*, std::size_t) { return true; }

int FileCalls::close(int fd) {
  // _close closes the handle too.
  if (_close(fd) == 0) return 0;
  return refused(ERROR_INVALID_HANDLE);
}

int FileCalls::truncate(int fd, std::uint64_t length) {
  // SetEndOfFile cuts where the file's position is: the position goes there
  // and back, as ftruncate leaves it alone.
  const HANDLE handle = handle_of(fd);
  LARGE_INTEGER position{};
  LARGE_INTEGER cut{};
  cut.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
      !SetFilePointerEx(handle, cut, nullptr, FILE_BEGIN)) {
    return refused(GetLastError());
  }
  const BOOL done = SetEndOfFile(handle);
  const DWORD refusal = GetLastError();
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return done ? 0 : refused(refusal);
}

int FileCalls::facts_of(int fd, FileFacts& facts) { return facts_of_handle(handle_of(fd), facts); }

int FileCalls::facts_of_name(const char* path, FileFacts& facts) {
  if (names_a_windows_device(path)) return -1;
  // Opened for no access at all, which needs no permission and works for a
  // directory too (FILE_FLAG_BACKUP_SEMANTICS).
  HANDLE handle = CreateFileW(wide_from_utf8(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refused(GetLastError());
  const int result = facts_of_handle(handle, facts);
  CloseHandle(handle);
  return result;
}

FileCalls& real_file_calls() {
  static FileCalls the_system;
  return the_system;
}

}  // namespace decurly
