#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_marks.h"
#include "files/line_writer.h"
#include "files/screen_lines.h"
#include "platform/file_calls.h"

namespace decurly {

/// File 2: Outfile, written a line at a time, each line followed by CR LF.
/// Lines are gathered in a block and written in large requests; whatever was
/// converted is written out at every way out of the run, and after a
/// failure a file holds whole lines only.
class OutputStream {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

  /// Open for writing: created, or emptied when it exists. Fails with error 70
  /// at Location kSameFile, before anything is opened, when `name` is the file
  /// open as `infile` (also through a hard or symbolic link, and for "CONS:"
  /// when standard output is that file). "NULL:" discards, "SCRN:" shows
  /// lines on `screen`, "CONS:" and "-" write to standard output (either fails
  /// with error 51 when decurly was started with the console's descriptor
  /// closed), "LPT1:"... fail on the first line.
  /// `infile` is also where `copy_lines` copies from. `calls` is the system
  /// or a stand-in; `buffer_size` is how much is gathered before a write
  /// (tests use small ones).
  OutputStream(const std::string& name, const OpenedFile& infile, ScreenLines& screen,
               FileCalls& calls = real_file_calls(), std::size_t buffer_size = kDefaultBufferSize);
  /// True when `name` is a device that lines go to as they come ("NULL:",
  /// "SCRN:", "LPT1:"...), not a file or standard output.
  static bool names_a_device(std::string_view name);
  /// Writes out what is still held, ignoring a failure (one is being reported
  /// already, or the run ends on a signal), cuts a file back to the end of
  /// its last whole line unless `finish` succeeded, and closes it.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  /// The text, then CR LF.
  void write_a_line(std::string_view text) { writer_->write_a_line(text); }

  /// Room in the stream's own buffer for `count` bytes of whole lines, each
  /// ending in CR LF and holding no other CR, to be made there and taken
  /// with `add_lines`. There is always room for kLongestStretch; a longer
  /// stretch makes the stream write out what it holds and grow its buffer.
  char* room_for_lines(std::size_t count) { return writer_->room_for_lines(count); }

  /// Takes the first `count` bytes of the room as written: lines as
  /// `room_for_lines` describes them, the same as `write_a_line` for each.
  void add_lines(std::size_t count) { writer_->add_lines(count); }

  /// Whole lines as `room_for_lines` describes them, made elsewhere: the
  /// same as `write_a_line` for each. A large stretch is written mostly
  /// from where it lies.
  void write_lines(std::string_view lines) { writer_->write_lines(lines); }

  /// A form in which other threads may make the bytes that show lines on
  /// the screen, for `write_made_lines`; nullptr unless Outfile is
  /// "SCRN:". Taken before those threads start.
  std::unique_ptr<ScreenForm> form_for_lines() { return writer_->form_for_lines(); }

  /// Whole lines as for `write_lines`, with `made`, what `form` (from
  /// `form_for_lines`) made of them: the same as `write_lines(lines)`, and
  /// the screen is spared making them.
  void write_made_lines(std::string_view lines, std::string_view made, const ScreenForm& form) {
    writer_->write_made_lines(lines, made, form);
  }

  /// The `count` bytes of Infile from `offset`, which were scanned as lines
  /// that end in CR LF and hold no "{" and so are their own conversion,
  /// written as they are; the last line may go on in the next call. The system copies them from
  /// file to file without them passing through decurly; else they are read and written. Either way
  /// they count only if Infile still has the size and time it had when opened; else the run fails
  /// as `fail_if_changed` does and none of them stays in Outfile. It copies fastest in large pieces
  /// that start and end at multiples of 64 KiB in both files. Only when
  /// `copies_inside_the_system`.
  void copy_lines(std::uint64_t offset, std::size_t count) { writer_->copy_lines(offset, count); }

  /// True while `copy_lines` has the system copy the lines: Infile and
  /// Outfile are regular files and no copy has been refused as impossible.
  /// Any thread.
  bool copies_inside_the_system() const { return writer_->copies_inside_the_system(); }

  /// True when lines go out through a descriptor: to a file, to standard
  /// output, or shown on the console (standard error) for "SCRN:", not to a
  /// device that discards or refuses them. Such lines are worth converting
  /// in batches on several threads.
  bool writes_to_a_descriptor() const { return writer_->writes_to_a_descriptor(); }

  /// True when `write_lines` writes a stretch larger than what the stream
  /// gathers at a time mostly from where it lies, without a copy: into a
  /// file or standard output. A device shows or discards lines as they come.
  bool writes_stretches_where_they_lie() const {
    return writer_->writes_stretches_where_they_lie();
  }

  /// Writes out everything held and closes the file, so that a refusal the
  /// system gives only at the close is reported too; a failure is reported at
  /// kFinishOutput. No line can be written after it.
  void finish() { writer_->finish(); }

 private:
  std::unique_ptr<LineWriter> writer_;
};

}  // namespace decurly
