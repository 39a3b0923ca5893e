#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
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

/// `lines`, each followed by CR LF: what the output file must hold.
inline std::string as_written(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

/// Writes `lines` as one stretch made in the room of `output`, as the
/// conversion loop writes a stretch of whole lines.
inline void write_as_stretch(OutputStream& output, const std::vector<std::string>& lines) {
  const std::string bytes = as_written(lines);
  char* room = output.room_for_lines(bytes.size());
  std::memcpy(room, bytes.data(), bytes.size());
  output.add_lines(bytes.size());
}

/// The ways a conversion loop can take lines from Infile: every line by
/// `read_a_line`; as the program does, the lines that end in CR LF in
/// stretches by `read_whole_lines` and only the others by `read_a_line`; or
/// two lines by `read_a_line` and then a stretch by turns, whatever the
/// lines are.
enum class Reading { kLineByLine, kInStretches, kByTurns };

inline std::string name_of(Reading reading) {
  switch (reading) {
    case Reading::kLineByLine:
      return "line by line";
    case Reading::kInStretches:
      return "in stretches";
    case Reading::kByTurns:
      return "by turns";
  }
  return "";
}

/// The lines of a stretch, each checked to end in CR LF with no other CR.
inline std::vector<std::string> lines_of_stretch(std::string_view stretch) {
  std::vector<std::string> lines;
  EXPECT_LE(stretch.size(), kLongestStretch);
  EXPECT_TRUE(stretch.size() >= 2 && stretch.substr(stretch.size() - 2) == "\r\n")
      << "a stretch must end with a line end";
  while (!stretch.empty()) {
    const std::size_t cr = stretch.find('\r');
    if (cr == std::string_view::npos || cr + 1 == stretch.size() || stretch[cr + 1] != '\n') {
      ADD_FAILURE() << "a stretch holds a CR that is no CR LF";
      break;
    }
    lines.emplace_back(stretch.substr(0, cr));
    stretch.remove_prefix(cr + 2);
  }
  return lines;
}

/// The program's conversion loop without the stripping. `lines_read` gets
/// each line as it is read, so that a test which makes the loop fail knows
/// which lines reached the output stream before the failure.
inline void copy_lines(InputStream& input, OutputStream& output,
                       std::vector<std::string>& lines_read,
                       Reading reading = Reading::kLineByLine) {
  std::string line;
  int turn = 0;
  while (!input.at_end()) {
    if (reading == Reading::kInStretches || (reading == Reading::kByTurns && ++turn % 3 == 0)) {
      const std::string_view stretch = input.read_whole_lines();
      if (!stretch.empty()) {
        for (std::string& whole : lines_of_stretch(stretch)) lines_read.push_back(std::move(whole));
        char* room = output.room_for_lines(stretch.size());
        std::memcpy(room, stretch.data(), stretch.size());
        output.add_lines(stretch.size());
        continue;
      }
    }
    input.read_a_line(line);
    lines_read.push_back(line);
    output.write_a_line(line);
  }
}

/// The failure report for a failure, for readable comparisons.
inline std::string report(int error_number, Location location) {
  return "Error " + std::to_string(error_number) +
         " at pgm-ctr: " + std::to_string(static_cast<unsigned>(location));
}

/// The failure report that `action` ends in, or "no failure".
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
