#include "files/input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/byte_search.h"
#include "core/exit_status.h"
#include "files/device_name.h"
#include "files/line_end_bytes.h"
#include "files/path_parts.h"
#include "platform/errno_mapping.h"
#include "platform/key_wait.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace decurly {
namespace {

// The most that can be left of a line when more is read for it: the line at
// its limit and the CR whose LF is still to come.
constexpr std::size_t kLongestUnfinishedLine = kTextLimit + 1;

// Where each read puts its bytes is a multiple of this.
constexpr std::size_t kReadAlignment = 4096;

/// The whole lines at the start of `text`, as far as `read_whole_lines` hands them out.
struct WholeLines {
  std::size_t length = 0;
  /// No whole line, but reading more may bring one: the line goes on past
  /// the bytes in hand, or its CR is the last of them.
  bool more_may_bring_one = false;
};

/// The first CR in [`in`, `end`), or `end`. Lines are short and many: the
/// inline vector search beats a call of memchr for each.
inline const char* find_carriage_return(const char* in, const char* end) {
  return find_byte(in, end, kCarriageReturn);
}

/// The whole lines at the start of [`text`, `end`), found line end by line end.
WholeLines whole_lines_one_by_one(const char* text, const char* end) {
  const char* line = text;
  for (;;) {
    const char* cr = find_carriage_return(line, end);
    // The first line always fits, being within the limit.
    if (cr != end && static_cast<std::size_t>(cr + 2 - text) > kLongestStretch && line > text) {
      return {static_cast<std::size_t>(line - text), false};
    }
    const auto left = static_cast<std::size_t>(end - line);
    if (cr == end) return {static_cast<std::size_t>(line - text), left <= kTextLimit};
    const auto line_length = static_cast<std::size_t>(cr - line);
    if (line_length > kTextLimit) return {static_cast<std::size_t>(line - text), false};
    if (cr + 1 == end) return {static_cast<std::size_t>(line - text), true};
    if (cr[1] != kLineFeed) return {static_cast<std::size_t>(line - text), false};
    line = cr + 2;
  }
}

/// What one look at newly read bytes finds.
struct NewBytes {
  const char* ctrl_z;   ///< the first Ctrl-Z, where the data ends for good; the end if none
  const char* lone_cr;  ///< the first lone CR before it, nullptr if none
};

/// Looks at [`from`, `end`) once for both: the Ctrl-Z that ends the data
/// and the first CR whose next byte, in the range, is not LF.
NewBytes look_at(const char* from, const char* end) {
  const char* at = from;
#if defined(__SSE2__)
  for (; end - at > 16; at += 16) {
    const SixteenBytes here(at);
    const ByteMatches lone =
        here.equal_to(kCarriageReturn).but_not(SixteenBytes(at + 1).equal_to(kLineFeed));
    if ((lone | here.equal_to(kCtrlZ)).bits() != 0) break;
  }
#endif
  for (; at < end; ++at) {
    if (*at == kCtrlZ) return {at, nullptr};
    if (*at == kCarriageReturn && at + 1 < end && at[1] != kLineFeed) {
      const void* found = std::memchr(at + 1, kCtrlZ, static_cast<std::size_t>(end - at - 1));
      return {found != nullptr ? static_cast<const char*>(found) : end, at};
    }
  }
  return {end, nullptr};
}

// Going from CR to CR costs a mispredicted branch for every line, which on
// short lines is most of the reader's time. So the reader looks at as much
// as cannot hold a line over the limit and takes the last CR LF in it,
// unless the first lone CR, which it knows from reading, comes before it;
// only then, or when there is no CR LF at all, does it go line by line.
WholeLines whole_lines_at_start_of(const char* text, const char* end, const char* lone_cr) {
  const std::size_t window = std::min(static_cast<std::size_t>(end - text), kLongestStretch);
  if (window >= 2) {
    const char* cr = last_carriage_return(text, text + window - 1);
    if (cr != nullptr && cr[1] == kLineFeed && (lone_cr == nullptr || lone_cr > cr)) {
      return {static_cast<std::size_t>(cr + 2 - text), false};
    }
  }
  return whole_lines_one_by_one(text, end);
}

// ENOENT from opening for reading names either the file or a directory on
// its way: the user is told which one is missing (53 or 76).
int error_number_for_missing_input(FileCalls& calls, const std::string& name) {
  const std::string directory(directory_to_search(split_path(name)));
  FileFacts facts;
  if (calls.facts_of_name(directory.c_str(), facts) == 0 &&
      facts.kind == FileFacts::Kind::kDirectory) {
    return error::kFileNotFound;
  }
  return error::kMissingDirectory;
}

}  // namespace

InputStream::InputStream(const std::string& name, std::size_t block_size, FileCalls& calls)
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
    case DeviceName::kStandardStream:
      // The /dev/null put on a closed standard input would read as an empty
      // document and empty Outfile without a word.
      if (standard_descriptor_was_closed(kStandardInputFd)) {
        fail(error::kInvalidRequest, Location::kOpenInput);
      }
      fd_ = kStandardInputFd;
      break;
    default:
      fail(error::kDeviceMisused, Location::kOpenInput);
  }

  const bool standard_input = fd_ == kStandardInputFd;
  if (!standard_input) {
    fd_ = open_retrying(calls_, name.c_str(), OpenFor::kReading);
    if (fd_ < 0) {
      const int refusal = errno;
      if (refusal == ENOENT) {
        fail(error_number_for_missing_input(calls_, name), Location::kOpenInput);
      }
      fail_with_errno(refusal, Location::kOpenInput);
    }
    owns_fd_ = true;
  }
  FileFacts facts;
  if (calls_.facts_of(fd_, facts) != 0) {
    give_up(error_number_for_errno(errno), Location::kOpenInput);
  }
  // Linux lets a directory be opened for reading; its read would then fail
  // with EISDIR. Refuse it here, as a directory given as Outfile is refused.
  if (facts.kind == FileFacts::Kind::kDirectory) {
    give_up(error::kAccessDenied, Location::kOpenInput);
  }
  opened_ = {fd_, facts};
  standard_input_ = standard_input;
  waits_for_more_ = standard_input && !opened_.regular();

  try {
    block_ = std::make_unique_for_overwrite<char[]>(kLongestUnfinishedLine + kReadAlignment - 1 +
                                                    block_size_);
  } catch (const std::bad_alloc&) {
    give_up(error::kOutOfMemory, Location::kOpenInput);
  }
  const auto start = reinterpret_cast<std::uintptr_t>(block_.get()) + kLongestUnfinishedLine;
  fresh_at_ = kLongestUnfinishedLine + (kReadAlignment - start % kReadAlignment) % kReadAlignment;
  position_ = end_ = fresh_at_;
  try {
    refill();
  } catch (const Failure&) {
    close_the_file();
    throw;
  }
}

InputStream::~InputStream() { close_the_file(); }

void InputStream::close_the_file() {
  // Nothing was written through this file, so there is nothing a failing
  // close could lose. Standard input stays open: it is not decurly's.
  if (owns_fd_ && fd_ >= 0) calls_.close(fd_);
  fd_ = -1;
}

void InputStream::give_up(int error_number, Location location) {
  close_the_file();
  fail(error_number, location);
}

void InputStream::refill() {
  // The start of a line read so far moves to just before `fresh_at_`, so
  // that the rest of it comes in behind it and the whole line is in hand at
  // once. It is never longer than kLongestUnfinishedLine, so it fits there.
  // Every read then lands at the same page boundary: the system's copy into
  // a buffer that starts inside a page was measured at down to half the
  // speed.
  const std::size_t left = end_ - position_;
  const std::size_t front = fresh_at_ - left;
  if (position_ != front && left > 0) {
    std::memmove(block_.get() + front, block_.get() + position_, left);
  }
  if (lone_cr_ != kNoLoneCr) {
    if (lone_cr_ >= position_) {
      lone_cr_ = lone_cr_ - position_ + front;
    } else {
      lone_cr_ = first_lone_cr_of(front, fresh_at_);
    }
  }
  position_ = front;
  end_ = fresh_at_;
  char* const fresh = block_.get() + fresh_at_;
  if (waits_for_more_) wait_for_more_input();
  const std::ptrdiff_t got = read_retrying(calls_, fd_, fresh, block_size_);
  if (got < 0) fail_with_errno(errno, Location::kReadInput);
  // The bytes just read count only if the file is still what was opened.
  // Its size and time tell, not the bytes read: the system's own files
  // (/proc, /sys) give other than the size they show, and never change it.
  fail_if_changed(calls_, opened_);
  if (got == 0) {
    // Never read again after the end: a terminal would wait for more.
    end_of_data_ = true;
    return;
  }
  if (caller_finds_ctrl_z_) {
    // The caller's look at the lines finds the Ctrl-Z: one more look at
    // every byte here was a fifth of the instructions on prose.
    end_ = fresh_at_ + static_cast<std::size_t>(got);
    return;
  }
  if (!lone_crs_followed_) {
    // Only the Ctrl-Z, where the data ends for good: read_lines finds its
    // line ends itself.
    const auto* ctrl_z =
        static_cast<const char*>(std::memchr(fresh, kCtrlZ, static_cast<std::size_t>(got)));
    end_ = ctrl_z != nullptr ? static_cast<std::size_t>(ctrl_z - block_.get())
                             : fresh_at_ + static_cast<std::size_t>(got);
    ctrl_z_in_hand_ = ctrl_z != nullptr;
    return;
  }
  // One look at the new bytes finds the Ctrl-Z, where the data ends for
  // good, and the first lone CR; the CR before them now has its next byte.
  const char* from = left == 0 ? fresh : fresh - 1;
  const NewBytes found = look_at(from, fresh + got);
  if (lone_cr_ == kNoLoneCr && found.lone_cr != nullptr) {
    lone_cr_ = static_cast<std::size_t>(found.lone_cr - block_.get());
  }
  end_ = static_cast<std::size_t>(found.ctrl_z - block_.get());
  ctrl_z_in_hand_ = found.ctrl_z != fresh + got;
}

void InputStream::wait_for_more_input() const {
  // The wait wakes for every signal and cannot miss one (see
  // `wait_for_input`), so a request is seen however soon it came.
  for (;;) {
    if (const int signal_number = requested_way_out(); signal_number != 0) {
      end_the_run_by_signal(signal_number);
    }
    const InputWait wait = wait_for_input(fd_, -1);
    // Ready, or gone: the read that follows says which.
    if (wait == InputWait::kReady || wait == InputWait::kGone) return;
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

std::string_view InputStream::read_whole_lines() {
  if (keyboard_) fail(error::kDeviceMisused, Location::kReadInput);
  if (!lone_crs_followed_) {
    lone_crs_followed_ = true;
    lone_cr_ = first_lone_cr_of(position_, end_);
  }
  for (;;) {
    if (lone_cr_ != kNoLoneCr && lone_cr_ < position_) lone_cr_ = first_lone_cr_of(position_, end_);
    const char* start = block_.get() + position_;
    const WholeLines lines = whole_lines_at_start_of(
        start, block_.get() + end_, lone_cr_ == kNoLoneCr ? nullptr : block_.get() + lone_cr_);
    if (lines.length > 0) {
      position_ += lines.length;
      return {start, lines.length};
    }
    if (!lines.more_may_bring_one || end_of_data_ || ctrl_z_in_hand_) return {};
    refill();
  }
}

InputStream::Lines InputStream::read_lines(std::size_t most) {
  if (keyboard_) fail(error::kDeviceMisused, Location::kReadInput);
  for (;;) {
    const char* const start = block_.get() + position_;
    const std::size_t in_hand = end_ - position_;
    const bool no_more = end_of_data_ || ctrl_z_in_hand_;
    // A line end counts where its next byte is in hand, to tell CR from CR LF.
    // The first line end comes first: a long line is then looked at once,
    // forward, and the look back for the last line end of the lines that
    // fit goes no further back than it.
    const std::size_t lines = in_hand == 0 ? 0 : std::min(in_hand - 1, most);
    const char* cr = in_hand == 0
                         ? nullptr
                         : static_cast<const char*>(std::memchr(
                               start, kCarriageReturn, std::min(in_hand - 1, kLongestStretch)));
    if (cr != nullptr && cr < start + lines) {
      cr = find_last_byte(cr, start + lines, kCarriageReturn);
    }
    std::size_t length = 0;
    bool ends_the_data = false;
    if (cr != nullptr) {
      length = static_cast<std::size_t>(cr - start) + (cr[1] == kLineFeed ? 2 : 1);
    } else if (no_more || in_hand > kTextLimit + 1) {
      // The last line, or one too long to be whole.
      length = std::min(in_hand, kLongestStretch);
      ends_the_data = no_more && length == in_hand;
    } else {
      if (caller_finds_ctrl_z_) {
        // The rest of a line, which the caller has not seen: a Ctrl-Z in
        // it ends the data, and nothing behind it may be read.
        if (const auto* ctrl_z = static_cast<const char*>(std::memchr(start, kCtrlZ, in_hand))) {
          end_data_at(ctrl_z);
          continue;
        }
      }
      refill();
      continue;
    }
    position_ += length;
    return {{start, length}, ends_the_data};
  }
}

bool InputStream::leave_ctrl_z_to_caller() {
  caller_finds_ctrl_z_ = opened_.regular() && !waits_for_more_ && !lone_crs_followed_;
  return caller_finds_ctrl_z_;
}

void InputStream::end_data_at(const char* ctrl_z) {
  end_ = static_cast<std::size_t>(ctrl_z - block_.get());
  position_ = std::min(position_, end_);
  ctrl_z_in_hand_ = true;
}

std::size_t InputStream::read_at(std::uint64_t offset, char* into, std::size_t count,
                                 std::size_t* read_before_a_refusal) const {
  return read_checked_at(offset, into, count, read_before_a_refusal, true);
}

std::size_t InputStream::read_to_look_at(std::uint64_t offset, char* into, std::size_t count,
                                         std::size_t* read_before_a_refusal) const {
  // The look at the file's size and time is a call of the system, about a
  // microsecond each: a run cut into batches would make one more for every
  // batch for bytes that are read again.
  return read_checked_at(offset, into, count, read_before_a_refusal, false);
}

std::size_t InputStream::read_checked_at(std::uint64_t offset, char* into, std::size_t count,
                                         std::size_t* read_before_a_refusal,
                                         bool look_at_the_file) const {
  const std::ptrdiff_t got = pread_fully(calls_, fd_, into, count, offset, read_before_a_refusal);
  if (got < 0) fail_with_errno(errno, Location::kReadInput);
  const auto read = static_cast<std::size_t>(got);
  if (opened_.regular()) {
    // Short only where the file ended when it was opened, and no longer.
    try {
      const std::uint64_t left = offset < opened_.facts.size ? opened_.facts.size - offset : 0;
      if (read != std::min<std::uint64_t>(count, left)) fail_as_changed();
      if (look_at_the_file) fail_if_changed(calls_, opened_);
    } catch (const Failure&) {
      if (read_before_a_refusal != nullptr) *read_before_a_refusal = 0;
      throw;
    }
  }
  return read;
}

const char* InputStream::map_at(std::uint64_t offset, std::size_t count) const {
  if (!opened_.regular() || standard_input_ || count == 0) return nullptr;
  return calls_.map(fd_, offset, count);
}

bool InputStream::let_go(const char* view, std::size_t count) const {
  if (!calls_.unmap(view, count)) return false;
  // As for a read: bytes seen before this look, with the size and time as
  // they were, are what the file held when it was opened.
  try {
    fail_if_changed(calls_, opened_);
  } catch (const Failure&) {
    return false;
  }
  return true;
}

void InputStream::make_sure_it_is_unchanged() const { fail_if_changed(calls_, opened_); }

std::size_t InputStream::first_lone_cr_of(std::size_t from, std::size_t to) const {
  // The last byte's next byte is not in hand yet: a CR there is not known
  // to be lone.
  const char* lone = first_lone_carriage_return(block_.get() + from, block_.get() + to);
  const auto at = static_cast<std::size_t>(lone - block_.get());
  return at + 1 >= to ? kNoLoneCr : at;
}

}  // namespace decurly
