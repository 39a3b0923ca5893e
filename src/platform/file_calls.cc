#include "platform/file_calls.h"

#include <cerrno>

#include "core/failure.h"
#include "platform/errno_mapping.h"
#include "platform/signals.h"

namespace decurly {

namespace {

// An interrupted call is tried again, unless it waited while a break or stop
// request came: errno stays EINTR for the caller.
bool try_again_after(int errno_value) { return errno_value == EINTR && requested_way_out() == 0; }

}  // namespace

// The retrying helpers are the same on every system: only the calls differ.
int open_retrying(FileCalls& calls, const char* path, OpenFor purpose) {
  int fd;
  do {
    fd = calls.open(path, purpose);
  } while (fd < 0 && try_again_after(errno));
  return fd;
}

std::ptrdiff_t pread_fully(FileCalls& calls, int fd, void* buffer, std::size_t count,
                           std::uint64_t offset, std::size_t* read_before_a_refusal) {
  std::size_t got = 0;
  while (got < count) {
    const std::ptrdiff_t part =
        calls.pread(fd, static_cast<char*>(buffer) + got, count - got, offset + got);
    if (part < 0 && try_again_after(errno)) continue;
    if (part < 0) {
      if (read_before_a_refusal != nullptr) *read_before_a_refusal = got;
      return -1;
    }
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t read_retrying(FileCalls& calls, int fd, void* buffer, std::size_t count) {
  std::ptrdiff_t got;
  do {
    got = calls.read(fd, buffer, count);
  } while (got < 0 && try_again_after(errno));
  return got;
}

WriteOutcome write_all(FileCalls& calls, int fd, const char* bytes, std::size_t count) {
  WriteOutcome outcome;
  while (outcome.stored < count) {
    const std::ptrdiff_t put = calls.write(fd, bytes + outcome.stored, count - outcome.stored);
    if (put < 0) {
      if (try_again_after(errno)) continue;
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
    // A write to a pipe or FIFO that a signal cut short: it was waiting for
    // the reader, and the next one would wait as well, maybe for ever.
    if (outcome.stored < count && requested_way_out() != 0) {
      outcome.errno_value = EINTR;
      return outcome;
    }
  }
  return outcome;
}

// The same on every system: what a request that cut in means for the run.
void end_the_run_if_a_request_cut_in(int errno_value) {
  if (const int signal_number = requested_way_out(); errno_value == EINTR && signal_number != 0) {
    // A Ctrl+C becomes the run's end: from here on no file call waits.
    note_stop_request(signal_number);
    end_the_run_by_signal(signal_number);
  }
}

void fail_with_errno(int errno_value, Location location) {
  end_the_run_if_a_request_cut_in(errno_value);
  fail(error_number_for_errno(errno_value), location);
}

}  // namespace decurly
