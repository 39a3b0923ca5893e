#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace decurly {

/// Where the lines written to "SCRN:" go. The program shows them on the
/// console; tests keep them to look at.
class ScreenLines {
 public:
  virtual ~ScreenLines() = default;
  /// Shows `text` as one line and moves to the start of the next.
  virtual void show_line(std::string_view text) = 0;

  /// Shows whole lines, each ending in CR LF and holding no other CR, as
  /// `show_line` shows them one by one; the console shows many at a time.
  virtual void show_lines(std::string_view lines) {
    for_each_line(lines, [this](std::string_view text) { show_line(text); });
  }

  /// As `show_lines`, but reports nothing and never fails: for the lines
  /// held back when the run ends, on a failure or a stop too, whose first
  /// failure is the one reported. By default `show_lines`, for a screen
  /// that cannot fail.
  virtual void show_lines_at_the_end(std::string_view lines) { show_lines(lines); }

  /// Calls `show` with the text of each line of `lines` (as for `show_lines`).
  template <typename Show>
  static void for_each_line(std::string_view lines, Show show) {
    while (!lines.empty()) {
      const std::size_t cr = lines.find('\r');
      show(lines.substr(0, cr));
      if (cr == std::string_view::npos) return;
      lines.remove_prefix(std::min(lines.size(), cr + 2));
    }
  }
};

}  // namespace decurly
