#include "files/descriptor_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/byte_search.h"
#include "core/failure.h"
#include "files/input_stream.h"
#include "files/line_end_bytes.h"
#include "platform/errno_mapping.h"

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

// After a copy, this much of its end is read back from Infile to find the
// last line end in it; a line longer than that is read back whole.
constexpr std::size_t kLineEndLook = 4096;

/// Where the last CR LF of `bytes` ends, `before` being the byte ahead of
/// them (0 when not known); 0 when there is none. Lines hold no CR but their
/// line end's, so a CR LF is always a line end.
std::size_t end_of_last_line_end(const char* bytes, std::size_t count, char before) {
  for (std::size_t end = count; end > 0;) {
    const char* lf = find_last_byte(bytes, bytes + end, kLineFeed);
    if (lf == nullptr) return 0;
    const auto at = static_cast<std::size_t>(lf - bytes);
    if ((at > 0 ? bytes[at - 1] : before) == kCarriageReturn) return at + 1;
    end = at;
  }
  return 0;
}

}  // namespace

DescriptorWriter::DescriptorWriter(const OpenedFile& infile, FileCalls& calls,
                                   std::size_t buffer_size)
    : calls_(calls), infile_(infile), capacity_(std::max<std::size_t>(buffer_size, 1)) {
  try {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_ + kRoomForAStretch);
  } catch (const std::bad_alloc&) {
    fail(error::kOutOfMemory, Location::kOpenOutput);
  }
  allocated_ = capacity_ + kRoomForAStretch;
}

void DescriptorWriter::start(int fd, bool owns_file) {
  fd_ = fd;
  owns_file_ = owns_file;
  // The system copies from file to file only: not into a pipe or a device.
  FileFacts written_to;
  system_copies_ = infile_.regular() && calls_.facts_of(fd_, written_to) == 0 &&
                   written_to.kind == FileFacts::Kind::kRegular;
}

DescriptorWriter::~DescriptorWriter() {
  // Every way out of the run passes here, a failure elsewhere or a signal
  // included, so this is where the lines converted so far reach the file.
  // What is held is always lines as converted: a refused write lets go of
  // its bytes, and no byte read from a changed Infile is ever held.
  if (finished_ || fd_ < 0) return;
  if (held_ > 0) {
    const WriteOutcome outcome = write_all(calls_, fd_, buffer_.get(), held_);
    stored_ += outcome.stored;
    note_line_ends(buffer_.get(), outcome.stored);
  }
  // A line cut by a full medium or a file-size limit, or bytes copied from a
  // changed Infile, are cut off. If that fails too, the first failure is
  // the one reported and the file keeps what the system took.
  if (owns_file_) {
    if (whole_lines_ < stored_) calls_.truncate(fd_, whole_lines_);
    calls_.close(fd_);
  }
}

void DescriptorWriter::make_sure_more_can_be_written() const {
  // After a failure nothing more goes out, so the file stays a correct
  // prefix; after finish() the file is closed.
  if (broken_with_ != 0) fail(broken_with_, Location::kWriteOutput);
  if (finished_) fail(error::kDeviceMisused, Location::kWriteOutput);
}

void DescriptorWriter::end_of_request() {
  request_end_ = stored_ + held_;
  if (held_ == 0) whole_lines_ = stored_;
}

void DescriptorWriter::write_a_line(std::string_view text) {
  make_sure_more_can_be_written();
  // The usual line fits in what is left of the buffer along with its line end.
  if (held_ + text.size() + kLineEndSize <= capacity_) {
    std::memcpy(buffer_.get() + held_, text.data(), text.size());
    held_ += text.size();
    std::memcpy(buffer_.get() + held_, kLineEnd, kLineEndSize);
    held_ += kLineEndSize;
  } else {
    hold(text.data(), text.size());
    hold(kLineEnd, kLineEndSize);
  }
  end_of_request();
}

char* DescriptorWriter::room_for_lines(std::size_t count) {
  make_sure_more_can_be_written();
  // Less than a buffer is held, so a stretch of kLongestStretch always fits.
  // Only a longer one, which decurly never makes, writes out a part buffer.
  if (held_ + count > allocated_ && held_ > 0) write_out(held_, Location::kWriteOutput);
  make_room(count);
  return buffer_.get() + held_;
}

void DescriptorWriter::add_lines(std::size_t count) {
  held_ += count;
  if (held_ >= capacity_) write_out(held_ - held_ % capacity_, Location::kWriteOutput);
  end_of_request();
}

std::size_t DescriptorWriter::page_size() const {
  // A buffer that is no multiple of a page is its own page, as its other
  // writes are of whole buffers: what fills a page then never comes to more
  // than a stretch too large for the buffer.
  return capacity_ % kPageSize == 0 ? kPageSize : capacity_;
}

std::size_t DescriptorWriter::to_a_whole_buffer() const {
  return (capacity_ - (stored_ + held_) % capacity_) % capacity_;
}

void DescriptorWriter::write_lines(std::string_view lines) {
  make_sure_more_can_be_written();
  // A stretch can have no bytes at all (a batch whose first line is too
  // long converts to nothing, made in a vector that never grew), and then
  // no pointer to them: memcpy must not be given one, not even for nothing.
  if (lines.empty()) return;
  if (held_ + lines.size() < capacity_) {
    copy_bytes(buffer_.get() + held_, lines.data(), lines.size());
    held_ += lines.size();
    end_of_request();
    return;
  }
  // A large stretch is written from where it lies, not copied into the
  // buffer first, and Outfile still grows by whole buffers at multiples of
  // one: the page cache keeps a write that starts at such a multiple in a
  // few large blocks, and one that starts elsewhere in many small ones,
  // which took a third longer for the same bytes. So only enough of the
  // stretch to bring Outfile to the next multiple goes into the buffer, and
  // only what is left behind the last one stays there.
  std::size_t to_fill = to_a_whole_buffer();
  if (held_ + to_fill > capacity_) {
    // A copy can leave Outfile at a page between two multiples, and the
    // lines held behind it can then cross the next one: they go out first,
    // for the fill to fit in the buffer.
    write_out(held_, Location::kWriteOutput);
    to_fill = to_a_whole_buffer();
  }
  to_fill = std::min(to_fill, lines.size());
  copy_bytes(buffer_.get() + held_, lines.data(), to_fill);
  held_ += to_fill;
  lines.remove_prefix(to_fill);
  if (held_ > 0 && (stored_ + held_) % capacity_ == 0) write_out(held_, Location::kWriteOutput);
  const std::size_t whole_buffers = lines.size() - lines.size() % capacity_;
  if (whole_buffers > 0) write_bytes(lines.data(), whole_buffers, Location::kWriteOutput);
  lines.remove_prefix(whole_buffers);
  copy_bytes(buffer_.get() + held_, lines.data(), lines.size());
  held_ += lines.size();
  end_of_request();
}

void DescriptorWriter::copy_lines(std::uint64_t offset, std::size_t count) {
  make_sure_more_can_be_written();
  const std::size_t page = page_size();
  if (copies_inside_the_system() && count >= 2 * page) {
    // Outfile grows by whole pages here: the bytes held are made up to a
    // page with the first of the lines and written, the system copies whole
    // pages, and what is left of the last page is held. For a file that
    // needs no change the pages line up in Infile too.
    const std::size_t to_fill_the_page = (page - held_ % page) % page;
    hold_from(offset, to_fill_the_page);
    offset += to_fill_the_page;
    count -= to_fill_the_page;
    if (held_ > 0) write_out(held_, Location::kWriteOutput);
    const std::size_t copied = copy_inside_the_system(offset, count - count % page);
    offset += copied;
    count -= copied;
  }
  // What the system would not copy goes through the buffer. A stretch may
  // end inside a line whose rest comes with the next: its end is no line
  // end to go by, only the CR LFs in it are.
  hold_from(offset, count);
}

void DescriptorWriter::hold_from(std::uint64_t offset, std::size_t count) {
  while (count > 0) {
    const std::size_t part = std::min(capacity_ - held_, count);
    read_from_infile(offset, buffer_.get() + held_, part);
    held_ += part;
    offset += part;
    count -= part;
    if (held_ == capacity_) write_out(held_, Location::kWriteOutput);
  }
}

void DescriptorWriter::read_from_infile(std::uint64_t offset, char* into, std::size_t count) {
  const std::ptrdiff_t got = pread_fully(calls_, infile_.descriptor, into, count, offset);
  if (got < 0) break_with(error_number_for_errno(errno), Location::kReadInput);
  // The lines were scanned whole: fewer bytes now means Infile has changed.
  if (static_cast<std::size_t>(got) < count) break_with(error::kFileInUse, Location::kReadInput);
  make_sure_infile_is_unchanged();
}

void DescriptorWriter::make_sure_infile_is_unchanged() {
  try {
    fail_if_changed(calls_, infile_);
  } catch (const Failure& failure) {
    broken_with_ = failure.error_number;
    throw;
  }
}

std::size_t DescriptorWriter::copy_inside_the_system(std::uint64_t offset, std::size_t count) {
  std::uint64_t from = offset;
  std::size_t copied = 0;
  try {
    while (copied < count) {
      const std::ptrdiff_t part = calls_.copy(infile_.descriptor, &from, fd_, count - copied);
      if (part > 0) {
        copied += static_cast<std::size_t>(part);
        stored_ += static_cast<std::uint64_t>(part);
        continue;
      }
      // Infile ends before the lines that were scanned in it: it has changed.
      if (part == 0) break_with(error::kFileInUse, Location::kReadInput);
      if (errno == EINTR) continue;
      // Not between these two: across file systems, into a pipe, or onto an
      // end opened for appending.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF) {
        system_copies_.store(false, std::memory_order_relaxed);
        break;
      }
      // A full medium or a file-size limit is Outfile's; any other refusal
      // is taken as Infile's, the side a copy can least tell apart.
      if (error_number_for_errno(errno) == error::kMediumFull) {
        fail_on_write(errno, false, Location::kWriteOutput);
      }
      break_with(error_number_for_errno(errno), Location::kReadInput);
    }
  } catch (const Failure&) {
    // Bytes copied before a refusal count as whole lines only once they are
    // known to be what was scanned; the failure reported is the first one.
    if (copied > 0 && whole_lines_ < stored_) {
      const int first = broken_with_;
      try {
        note_copied(from, copied);
      } catch (const Failure&) {
        broken_with_ = first;
      }
    }
    throw;
  }
  note_copied(from, copied);
  return copied;
}

void DescriptorWriter::note_copied(std::uint64_t end, std::size_t count) {
  if (count == 0) return;
  // The system copied what Infile held at the time of the copy: that is
  // what was scanned if Infile has not changed since it was opened.
  last_stored_ = 0;
  make_sure_infile_is_unchanged();
  // Nothing is held during a copy, so the buffer can take its end. A
  // line holds at most kLongestStretch bytes with its CR LF, so looking
  // that far back finds a line end if there is one.
  const std::size_t farthest = std::min(count, kLongestStretch);
  for (std::size_t look = std::min(count, kLineEndLook);; look = farthest) {
    read_from_infile(end - look, buffer_.get(), look);
    last_stored_ = buffer_[look - 1];
    if (const std::size_t line_end = end_of_last_line_end(buffer_.get(), look, 0); line_end > 0) {
      whole_lines_ = stored_ - look + line_end;
      return;
    }
    if (look == farthest) return;
  }
}

void DescriptorWriter::make_room(std::size_t count) {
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

void DescriptorWriter::finish() {
  if (broken_with_ != 0) fail(broken_with_, Location::kFinishOutput);
  if (finished_) return;
  write_out(held_, Location::kFinishOutput);
  finished_ = true;
  if (owns_file_) {
    // Linux releases the descriptor even when close is interrupted, so EINTR
    // is not retried (a retry could close a descriptor opened meanwhile).
    if (calls_.close(fd_) != 0 && errno != EINTR) {
      fail(error_number_for_errno(errno), Location::kFinishOutput);
    }
  }
}

void DescriptorWriter::hold(const char* bytes, std::size_t count) {
  // The buffer is filled to the brim before each write, a line cut in two if
  // need be: every write but the last is then a whole buffer, and a run of
  // page-aligned writes is what the page cache takes fastest.
  while (count > 0) {
    const std::size_t part = std::min(capacity_ - held_, count);
    copy_bytes(buffer_.get() + held_, bytes, part);
    held_ += part;
    bytes += part;
    count -= part;
    if (held_ == capacity_) write_out(held_, Location::kWriteOutput);
  }
}

void DescriptorWriter::write_out(std::size_t count, Location location) {
  // Let go of the bytes before the write: if it is refused, neither they nor
  // the ones behind them are tried again later, not even by the destructor.
  const std::size_t rest = held_ - count;
  held_ = 0;
  write_bytes(buffer_.get(), count, location);
  if (rest > 0) std::memmove(buffer_.get(), buffer_.get() + count, rest);
  held_ = rest;
}

void DescriptorWriter::write_bytes(const char* bytes, std::size_t count, Location location) {
  const WriteOutcome outcome = write_all(calls_, fd_, bytes, count);
  stored_ += outcome.stored;
  note_line_ends(bytes, outcome.stored);
  if (!outcome.complete()) fail_on_write(outcome.errno_value, outcome.stored_nothing, location);
}

void DescriptorWriter::note_line_ends(const char* bytes, std::size_t count) {
  if (count == 0) return;
  if (const std::size_t end = end_of_last_line_end(bytes, count, last_stored_); end > 0) {
    whole_lines_ = stored_ - count + end;
  }
  last_stored_ = bytes[count - 1];
  // The end of an earlier request is a line end too, whatever came before it.
  if (stored_ >= request_end_) whole_lines_ = std::max(whole_lines_, request_end_);
}

void DescriptorWriter::fail_on_write(int errno_value, bool stored_nothing, Location location) {
  // From here on nothing more is written: the file ends where the system
  // stopped taking bytes, and no later line turns up behind a gap.
  if (!stored_nothing) end_the_run_if_a_request_cut_in(errno_value);
  break_with(stored_nothing ? error::kMediumFull : error_number_for_errno(errno_value), location);
}

void DescriptorWriter::break_with(int error_number, Location location) {
  broken_with_ = error_number;
  fail(error_number, location);
}

}  // namespace decurly
