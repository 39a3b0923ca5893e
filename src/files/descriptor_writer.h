#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/failure.h"
#include "files/file_marks.h"
#include "files/line_writer.h"
#include "platform/file_calls.h"

namespace decurly {

/// Lines into a file or standard output: gathered in a buffer and written in
/// large requests; whole lines that need no change copied from Infile by the
/// system. A failure stops it for good, so Outfile never holds a later line
/// behind a gap. When it owns a file, every way out but `finish` leaves the
/// file cut back to the end of its last whole line.
class DescriptorWriter final : public LineWriter {
 public:
  /// `infile` is where `copy_lines` reads and copies from. The buffer is
  /// made here, before Outfile is opened, so that running out of memory
  /// (error 7 at kOpenOutput) leaves an existing Outfile as it was.
  DescriptorWriter(const OpenedFile& infile, FileCalls& calls, std::size_t buffer_size);
  /// Writes out what is still held and, unless `finish` succeeded, cuts the
  /// file back to its whole lines; failures here are not reported (one is
  /// being reported already, or the run ends on a signal).
  ~DescriptorWriter() override;
  DescriptorWriter(const DescriptorWriter&) = delete;
  DescriptorWriter& operator=(const DescriptorWriter&) = delete;

  /// Writes to `fd` from now on, which it closes and cuts back when `owns_file`.
  void start(int fd, bool owns_file);

  void write_a_line(std::string_view text) override;
  char* room_for_lines(std::size_t count) override;
  void add_lines(std::size_t count) override;
  void write_lines(std::string_view lines) override;
  void copy_lines(std::uint64_t offset, std::size_t count) override;
  void finish() override;
  bool copies_inside_the_system() const override {
    return system_copies_.load(std::memory_order_relaxed);
  }
  bool writes_to_a_descriptor() const override { return true; }
  bool writes_stretches_where_they_lie() const override { return true; }

 private:
  /// Fails unless more can still be written.
  void make_sure_more_can_be_written() const;
  /// Every request ends at a line end: what is stored and held so far is whole lines.
  void end_of_request();
  /// Makes the buffer, or a bigger one, hold at least `count` bytes; nothing may be held.
  void make_room(std::size_t count);
  void hold(const char* bytes, std::size_t count);
  /// Writes out the first `count` bytes held and keeps the rest.
  void write_out(std::size_t count, Location location);
  /// Writes `count` bytes from `bytes`, failing at `location` if they cannot all be written.
  void write_bytes(const char* bytes, std::size_t count, Location location);
  /// The last `count` bytes stored are `bytes`: moves the end of the whole
  /// lines to behind their last CR LF.
  void note_line_ends(const char* bytes, std::size_t count);
  [[noreturn]] void fail_on_write(int errno_value, bool stored_nothing, Location location);
  /// Fails, and stops the writer, with `error_number` at `location`.
  [[noreturn]] void break_with(int error_number, Location location);

  /// What Outfile grows by at a time, so that writes start at its multiples.
  std::size_t page_size() const;
  /// The bytes that would bring Outfile, with what is held, to a multiple of the buffer.
  std::size_t to_a_whole_buffer() const;
  /// Reads `count` bytes of Infile from `offset` into the buffer, writing
  /// it out whenever it is full.
  void hold_from(std::uint64_t offset, std::size_t count);
  /// Reads exactly `count` bytes of Infile from `offset`, as Infile was when opened.
  void read_from_infile(std::uint64_t offset, char* into, std::size_t count);
  /// Fails (and stops the writer) when Infile has changed since it was opened.
  void make_sure_infile_is_unchanged();
  /// Copies inside the system; returns less only once, and for good, the
  /// system said it cannot copy between these files.
  std::size_t copy_inside_the_system(std::uint64_t offset, std::size_t count);
  /// `count` bytes of Infile that end at `end` were just copied: checks that
  /// they are what was scanned and finds the line end among them.
  void note_copied(std::uint64_t end, std::size_t count);

  FileCalls& calls_;
  int fd_ = -1;
  bool owns_file_ = false;
  const OpenedFile infile_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;       ///< what is written at a time
  std::size_t allocated_ = 0;  ///< the size of `buffer_`: a buffer and room for a stretch
  std::size_t held_ = 0;
  /// The system may copy between the files; read by other threads.
  std::atomic<bool> system_copies_{false};
  int broken_with_ = 0;  ///< the error number of a failure; nothing is written after it
  bool finished_ = false;
  std::uint64_t stored_ = 0;       ///< bytes the system took, by writes and copies
  std::uint64_t whole_lines_ = 0;  ///< where the last whole line stored ends
  std::uint64_t request_end_ = 0;  ///< where the last request's lines end, stored or held
  char last_stored_ = 0;           ///< the last byte stored; 0 when not known
};

}  // namespace decurly
