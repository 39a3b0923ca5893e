#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "files/screen_lines.h"

namespace decurly {

/// "SCRN:" for tests: keeps the lines instead of showing them.
class RecordingScreen : public ScreenLines {
 public:
  void show_line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

/// The program's conversion loop without the stripping. `lines_read` gets
/// each line as it is read, so that a test which makes the loop fail knows
/// which lines reached the output stream before the failure.
inline void copy_lines(InputStream& input, OutputStream& output,
                       std::vector<std::string>& lines_read) {
  std::string line;
  while (!input.at_end()) {
    input.read_a_line(line);
    lines_read.push_back(line);
    output.write_a_line(line);
  }
}

/// `lines`, each followed by CR LF: what the output file must hold.
inline std::string as_written(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

/// The failure report for a failure, for readable comparisons.
inline std::string report(int error_number, Location location) {
  return "Error " + std::to_string(error_number) +
         " at pgm-ctr: " + std::to_string(static_cast<unsigned>(location));
}

/// The report of the failure that `action` ends in, or "no failure".
template <typename Action>
std::string failure_of(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return report(failure.error_number, failure.location);
  }
  return "no failure";
}

}  // namespace decurly
