#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "files/screen_lines.h"
#include "platform/file_calls.h"

namespace decurly {

class InputStream;

/// File 2: Outfile, written a line at a time, each line followed by CR LF.
/// Lines are gathered in a block and written in large requests; whatever was
/// converted is written out at every way out of the run.
class OutputStream {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

  /// Open for writing: created, or emptied when it exists. Fails with error 70
  /// at Location kSameFile, before anything is opened, when `name` is the file
  /// open as `input` (also through a hard or symbolic link, and for "CONS:"
  /// when standard output is that file). "NULL:" discards, "SCRN:" shows
  /// lines on `screen`, "CONS:" writes to standard output, "LPT1:"... fail on
  /// the first line. `calls` is the system or a stand-in; `buffer_size` is
  /// how much is gathered before a write (tests use small ones).
  OutputStream(const std::string& name, const InputStream& input, ScreenLines& screen,
               FileCalls& calls = real_file_calls(), std::size_t buffer_size = kDefaultBufferSize);
  /// Writes out what is still held, ignoring a failure (one is being reported
  /// already, or the run ends on a signal), and closes the file.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  /// The text, then CR LF.
  void write_a_line(std::string_view text);

  /// Room in the stream's own buffer for `count` bytes of whole lines, each
  /// ending in CR LF and holding no other CR, to be made there and taken
  /// with `add_lines`. There is always room for kLongestStretch; a longer
  /// stretch makes the stream write out what it holds and grow its buffer.
  char* room_for_lines(std::size_t count);

  /// Takes the first `count` bytes of the room as written: lines as
  /// `room_for_lines` describes them, the same as `write_a_line` for each.
  void add_lines(std::size_t count);

  /// Whole lines as `room_for_lines` describes them, made elsewhere: the
  /// same as `write_a_line` for each. A large stretch is written mostly
  /// from where it lies. Only for a file or standard output.
  void write_lines(std::string_view lines);

  /// The `count` bytes of `input` from `offset`: whole lines that end in
  /// CR LF and hold no "{", which are their own conversion, written as they
  /// are. The system copies them from file to file where it can, without
  /// them passing through decurly; else they are read and written. It copies
  /// fastest in large pieces that start and end at multiples of 64 KiB in
  /// both files. Only for a file or standard output.
  void copy_lines(const InputStream& input, std::uint64_t offset, std::size_t count);

  /// True while `copy_lines` has the system copy the lines: Outfile is a
  /// regular file and no copy has been refused as impossible. Any thread.
  bool copies_inside_the_system() const { return system_copies_.load(std::memory_order_relaxed); }

  /// True when lines go to a file or to standard output, not to a device
  /// that discards or shows them.
  bool writes_to_a_descriptor() const {
    return target_ == Target::kFile || target_ == Target::kStandardOutput;
  }

  /// Writes out everything held and closes the file, so that a refusal the
  /// system gives only at the close is reported too; a failure is reported at
  /// kFinishOutput. No line can be written after it.
  void finish();

 private:
  enum class Target { kFile, kStandardOutput, kDiscard, kScreen, kPrinter };

  /// Makes the buffer, or a bigger one, hold at least `count` bytes; nothing may be held.
  void make_room(std::size_t count);
  /// Fails unless a file or standard output can still take lines.
  void make_sure_more_can_be_written() const;
  void hold(const char* bytes, std::size_t count);
  /// Writes out the first `count` bytes held and keeps the rest.
  void write_out(std::size_t count, Location location);
  /// Writes `count` bytes from `bytes`, failing at `location` if they cannot all be written.
  void write_bytes(const char* bytes, std::size_t count, Location location);
  [[noreturn]] void fail_on_write(int errno_value, bool stored_nothing, Location location);

  /// What Outfile grows by at a time, so that writes start at its multiples.
  std::size_t page_size() const;
  /// Reads `count` bytes of `input` from `offset` into the buffer, writing
  /// it out whenever it is full. Returns how many there were.
  std::size_t hold_from(const InputStream& input, std::uint64_t offset, std::size_t count);
  /// Copies with copy_file_range; false once, and for good, the system said
  /// it cannot copy between these files. Returns the bytes it copied.
  std::size_t copy_inside_the_system(int input_fd, std::uint64_t offset, std::size_t count);

  FileCalls& calls_;
  ScreenLines& screen_;
  Target target_ = Target::kFile;
  int fd_ = -1;
  bool owns_fd_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;       ///< what is written at a time
  std::size_t allocated_ = 0;  ///< the size of `buffer_`: a buffer and room for a stretch
  std::size_t held_ = 0;
  /// copy_file_range may work between the files; read by other threads.
  std::atomic<bool> system_copies_{false};
  int broken_with_ = 0;  ///< the error number of a failed write; nothing is written after it
  bool finished_ = false;
};

}  // namespace decurly
