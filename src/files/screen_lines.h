#pragma once

#include <string_view>

namespace decurly {

/// Where the lines written to "SCRN:" go. The program shows them on the
/// console; tests keep them to look at.
class ScreenLines {
 public:
  virtual ~ScreenLines() = default;
  /// Shows `text` as one line and moves to the start of the next.
  virtual void show_line(std::string_view text) = 0;
};

}  // namespace decurly
