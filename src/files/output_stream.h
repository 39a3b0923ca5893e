#pragma once

#include <string>
#include <string_view>

namespace decurly {

class Console;
class InputStream;

/// File 2: Outfile, written a line at a time, each line followed by CR LF.
/// Lines are gathered in a block and written in large requests; whatever was
/// converted is written out at every way out of the run.
class OutputStream {
 public:
  /// Open for writing: created, or emptied when it exists. Fails with error 70
  /// at Location kSameFile, before anything is opened, when `name` is the file
  /// open as `input`. "NULL:" discards, "SCRN:" shows lines on `console`,
  /// "CONS:" writes to standard output, "LPT1:"... fail on the first line.
  OutputStream(const std::string& name, const InputStream& input, Console& console);
  /// Writes out what is still held, ignoring a failure (one is being reported
  /// already, or the run ends on a signal), and closes the file.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  /// The text, then CR LF.
  void write_a_line(std::string_view text);

  /// Writes out everything held; a failure is reported at kFinishOutput.
  void finish();
};

}  // namespace decurly
