#include "files/output_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "files/device_name.h"
#include "files/input_stream.h"
#include "platform/errno_mapping.h"
#include "platform/standard_descriptors.h"

namespace decurly {
namespace {

constexpr char kLineEnd[] = {'\r', '\n'};
constexpr std::size_t kLineEndSize = sizeof kLineEnd;

// The buffer holds a stretch of lines more than it writes at a time, so that
// a stretch that does not fit in what is left of it still goes in whole and
// every write is of whole buffers. The file then grows a buffer at a time
// at offsets that are multiples of it, which the page cache takes fastest:
// writes that start or end inside a page cost a good part more.
constexpr std::size_t kRoomForAStretch = kLongestStretch;

constexpr std::size_t kPageSize = 4096;

bool is_the_input(const FileFacts& facts, const InputStream& input) {
  const std::optional<FileFacts> input_facts = input.identity();
  return input_facts.has_value() && input_facts->same_file_as(facts);
}

}  // namespace

OutputStream::OutputStream(const std::string& name, const InputStream& input, ScreenLines& screen,
                           FileCalls& calls, std::size_t buffer_size)
    : calls_(calls), screen_(screen), capacity_(std::max<std::size_t>(buffer_size, 1)) {
  if (is_bad_file_name(name)) fail(error::kBadFileName, Location::kOpenOutput);
  FileFacts facts;
  switch (device_named_by(name)) {
    case DeviceName::kNull:
      target_ = Target::kDiscard;
      return;
    case DeviceName::kScreen:
      target_ = Target::kScreen;
      return;
    case DeviceName::kPrinter:
      target_ = Target::kPrinter;
      return;
    case DeviceName::kSerial:
      fail(error::kNoSuchFacility, Location::kOpenOutput);
    case DeviceName::kKeyboard:
      fail(error::kDeviceMisused, Location::kOpenOutput);
    case DeviceName::kConsole:
      // "decurly in.txt CONS: >>in.txt" would read back its own output
      // until the disk is full.
      if (calls_.facts_of(kStandardOutput, facts) == 0 && is_the_input(facts, input)) {
        fail(error::kFileInUse, Location::kSameFile);
      }
      target_ = Target::kStandardOutput;
      fd_ = kStandardOutput;
      break;
    case DeviceName::kNone:
      // Opening to replace it would empty Infile before its first line is
      // read, so the name is compared as the system resolves it (hard and
      // symbolic links included) before anything is opened. A name that
      // cannot be looked up is left for the open to refuse with its reason.
      if (calls_.facts_of_name(name.c_str(), facts) == 0 && is_the_input(facts, input)) {
        fail(error::kFileInUse, Location::kSameFile);
      }
      target_ = Target::kFile;
      break;
  }

  // The buffer comes before the open, so that running out of memory leaves
  // an existing Outfile as it was.
  try {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_ + kRoomForAStretch);
  } catch (const std::bad_alloc&) {
    fail(error::kOutOfMemory, Location::kOpenOutput);
  }
  allocated_ = capacity_ + kRoomForAStretch;
  if (target_ == Target::kFile) {
    fd_ = open_retrying(calls_, name.c_str(), OpenFor::kReplacing);
    if (fd_ < 0) fail(error_number_for_errno(errno), Location::kOpenOutput);
    owns_fd_ = true;
  }
  // The system copies from file to file only: not into a pipe or a device.
  FileFacts written_to;
  system_copies_ =
      calls_.facts_of(fd_, written_to) == 0 && written_to.kind == FileFacts::Kind::kRegular;
}

OutputStream::~OutputStream() {
  // Every way out of the run passes here, a failure elsewhere or a signal
  // included, so this is where the lines converted so far reach the file.
  // A refusal now cannot be reported: one is being reported already, or the
  // run is ending on a signal. After a refused write nothing is held.
  if (held_ > 0 && fd_ >= 0) write_all(calls_, fd_, buffer_.get(), held_);
  if (owns_fd_ && fd_ >= 0) calls_.close(fd_);
}

void OutputStream::make_sure_more_can_be_written() const {
  // After a failed write nothing more goes out, so the file stays a correct
  // prefix; after finish() the file is closed.
  if (broken_with_ != 0) fail(broken_with_, Location::kWriteOutput);
  if (finished_) fail(error::kDeviceMisused, Location::kWriteOutput);
}

void OutputStream::write_a_line(std::string_view text) {
  switch (target_) {
    case Target::kDiscard:
      return;
    case Target::kScreen:
      screen_.show_line(text);
      return;
    case Target::kPrinter:
      fail(error::kNoSuchFacility, Location::kWriteOutput);
    case Target::kFile:
    case Target::kStandardOutput:
      break;
  }
  make_sure_more_can_be_written();

  // The usual line fits in what is left of the buffer along with its line end.
  if (held_ + text.size() + kLineEndSize <= capacity_) {
    std::memcpy(buffer_.get() + held_, text.data(), text.size());
    held_ += text.size();
    std::memcpy(buffer_.get() + held_, kLineEnd, kLineEndSize);
    held_ += kLineEndSize;
    return;
  }
  hold(text.data(), text.size());
  hold(kLineEnd, kLineEndSize);
}

char* OutputStream::room_for_lines(std::size_t count) {
  switch (target_) {
    case Target::kDiscard:
    case Target::kScreen:
      // Nothing is held for these: the room is only where the lines are made.
      make_room(count);
      return buffer_.get();
    case Target::kPrinter:
      fail(error::kNoSuchFacility, Location::kWriteOutput);
    case Target::kFile:
    case Target::kStandardOutput:
      break;
  }
  make_sure_more_can_be_written();
  // Less than a buffer is held, so a stretch of kLongestStretch always fits.
  // Only a longer one, which decurly never makes, writes out a part buffer.
  if (held_ + count > allocated_ && held_ > 0) write_out(held_, Location::kWriteOutput);
  make_room(count);
  return buffer_.get() + held_;
}

void OutputStream::add_lines(std::size_t count) {
  switch (target_) {
    case Target::kDiscard:
      return;
    case Target::kScreen:
      for (const char *line = buffer_.get(), *end = line + count; line < end;) {
        const auto* cr = static_cast<const char*>(std::memchr(line, '\r', end - line));
        screen_.show_line(std::string_view(line, cr - line));
        line = cr + kLineEndSize;
      }
      return;
    case Target::kPrinter:
      fail(error::kNoSuchFacility, Location::kWriteOutput);
    case Target::kFile:
    case Target::kStandardOutput:
      held_ += count;
      if (held_ >= capacity_) write_out(held_ - held_ % capacity_, Location::kWriteOutput);
      return;
  }
}

std::size_t OutputStream::page_size() const {
  // A buffer that is no multiple of a page is its own page, as its other
  // writes are of whole buffers: what fills a page then never comes to more
  // than a stretch too large for the buffer.
  return capacity_ % kPageSize == 0 ? kPageSize : capacity_;
}

void OutputStream::write_lines(std::string_view lines) {
  make_sure_more_can_be_written();
  // A stretch can have no bytes at all (a batch whose first line is too
  // long converts to nothing, made in a vector that never grew), and then
  // no pointer to them: memcpy must not be given one, not even for nothing.
  if (lines.empty()) return;
  if (held_ + lines.size() < capacity_) {
    std::memcpy(buffer_.get() + held_, lines.data(), lines.size());
    held_ += lines.size();
    return;
  }
  // A large stretch is written from where it lies, not copied into the
  // buffer first. Only enough of it to fill up the last page held goes into
  // the buffer, and only the part page at its end stays behind, so the file
  // still grows by whole pages.
  const std::size_t page = page_size();
  const std::size_t to_fill_the_page = (page - held_ % page) % page;
  std::memcpy(buffer_.get() + held_, lines.data(), to_fill_the_page);
  held_ += to_fill_the_page;
  lines.remove_prefix(to_fill_the_page);
  if (held_ > 0) write_out(held_, Location::kWriteOutput);
  const std::size_t whole_pages = lines.size() - lines.size() % page;
  if (whole_pages > 0) write_bytes(lines.data(), whole_pages, Location::kWriteOutput);
  lines.remove_prefix(whole_pages);
  std::memcpy(buffer_.get(), lines.data(), lines.size());
  held_ = lines.size();
}

void OutputStream::copy_lines(const InputStream& input, std::uint64_t offset, std::size_t count) {
  make_sure_more_can_be_written();
  const std::size_t page = page_size();
  if (system_copies_.load(std::memory_order_relaxed) && count >= 2 * page) {
    // Outfile grows by whole pages here too (see write_lines): the bytes
    // held are made up to a page with the first of the lines and written,
    // the system copies whole pages, and what is left of the last page is
    // held. For a file that needs no change the pages line up in Infile too.
    const std::size_t to_fill_the_page = (page - held_ % page) % page;
    const std::size_t filled = hold_from(input, offset, to_fill_the_page);
    if (filled < to_fill_the_page) return;  // the file has become shorter
    offset += filled;
    count -= filled;
    if (held_ > 0) write_out(held_, Location::kWriteOutput);
    const std::size_t copied =
        copy_inside_the_system(input.descriptor(), offset, count - count % page);
    offset += copied;
    count -= copied;
  }
  // What the system would not copy goes through the buffer.
  hold_from(input, offset, count);
}

std::size_t OutputStream::hold_from(const InputStream& input, std::uint64_t offset,
                                    std::size_t count) {
  std::size_t taken = 0;
  while (taken < count) {
    const std::size_t part = std::min(capacity_ - held_, count - taken);
    const std::size_t got = input.read_at(offset + taken, buffer_.get() + held_, part);
    held_ += got;
    taken += got;
    if (held_ == capacity_) write_out(held_, Location::kWriteOutput);
    if (got < part) break;  // the file has become shorter
  }
  return taken;
}

std::size_t OutputStream::copy_inside_the_system(int input_fd, std::uint64_t offset,
                                                 std::size_t count) {
  std::uint64_t from = offset;
  std::size_t copied = 0;
  while (copied < count) {
    const std::ptrdiff_t part = calls_.copy(input_fd, &from, fd_, count - copied);
    if (part > 0) {
      copied += static_cast<std::size_t>(part);
      continue;
    }
    if (part == 0) break;  // the input is shorter than it was
    if (errno == EINTR) continue;
    // Not between these two: across file systems, into a pipe, or onto an
    // end opened for appending.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      system_copies_.store(false, std::memory_order_relaxed);
      break;
    }
    fail_on_write(errno, false, Location::kWriteOutput);
  }
  return copied;
}

void OutputStream::make_room(std::size_t count) {
  if (buffer_ != nullptr && held_ + count <= allocated_) return;
  // Nothing is held here (see the callers).
  const std::size_t size = std::max(capacity_ + kRoomForAStretch, count);
  try {
    buffer_ = std::make_unique_for_overwrite<char[]>(size);
  } catch (const std::bad_alloc&) {
    fail(error::kOutOfMemory, Location::kWriteOutput);
  }
  allocated_ = size;
}

void OutputStream::finish() {
  if (target_ != Target::kFile && target_ != Target::kStandardOutput) {
    finished_ = true;
    return;
  }
  if (broken_with_ != 0) fail(broken_with_, Location::kFinishOutput);
  if (finished_) return;
  write_out(held_, Location::kFinishOutput);
  finished_ = true;
  if (owns_fd_) {
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close is interrupted, so EINTR
    // is not retried (a retry could close a descriptor opened meanwhile).
    if (calls_.close(fd) != 0 && errno != EINTR) {
      fail(error_number_for_errno(errno), Location::kFinishOutput);
    }
  }
}

void OutputStream::hold(const char* bytes, std::size_t count) {
  // The buffer is filled to the brim before each write, a line cut in two if
  // need be: every write but the last is then a whole buffer, and a run of
  // page-aligned writes is what the page cache takes fastest.
  while (count > 0) {
    const std::size_t part = std::min(capacity_ - held_, count);
    std::memcpy(buffer_.get() + held_, bytes, part);
    held_ += part;
    bytes += part;
    count -= part;
    if (held_ == capacity_) write_out(held_, Location::kWriteOutput);
  }
}

void OutputStream::write_out(std::size_t count, Location location) {
  // Let go of the bytes before the write: if it is refused, neither they nor
  // the ones behind them are tried again later, not even by the destructor.
  const std::size_t rest = held_ - count;
  held_ = 0;
  write_bytes(buffer_.get(), count, location);
  if (rest > 0) std::memmove(buffer_.get(), buffer_.get() + count, rest);
  held_ = rest;
}

void OutputStream::write_bytes(const char* bytes, std::size_t count, Location location) {
  const WriteOutcome outcome = write_all(calls_, fd_, bytes, count);
  if (!outcome.complete()) fail_on_write(outcome.errno_value, outcome.stored_nothing, location);
}

void OutputStream::fail_on_write(int errno_value, bool stored_nothing, Location location) {
  // From here on nothing more is written: the file ends where the system
  // stopped taking bytes, and no later line turns up behind a gap.
  broken_with_ = stored_nothing ? error::kMediumFull : error_number_for_errno(errno_value);
  fail(broken_with_, location);
}

}  // namespace decurly
