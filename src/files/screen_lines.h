#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace decurly {

/// How lines show on a screen, taken from it once: any thread may make the
/// bytes that show lines with it while the screen itself is used on one.
class ScreenForm {
 public:
  virtual ~ScreenForm() = default;
  /// The most bytes `make` writes for `count` bytes of lines, the room it
  /// may use beyond them included.
  virtual std::size_t most_bytes_for(std::size_t count) const = 0;
  /// Writes at `out` what shows whole `lines` (as for
  /// `ScreenLines::show_lines`) one after the other from the start of a
  /// screen line; returns where it ends.
  virtual char* make(std::string_view lines, char* out) const = 0;
};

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

  /// A form to make the bytes of lines with on other threads, for
  /// `show_made_lines`; nullptr when this screen shows lines only from
  /// their own bytes. Taken on the screen's thread, when many lines are
  /// to come.
  virtual std::unique_ptr<ScreenForm> form_for_lines() { return nullptr; }

  /// As `show_lines(lines)`, where `made` is what `form`, from
  /// `form_for_lines`, made of `lines`: what the screen sends, unless the
  /// screen has changed since.
  virtual void show_made_lines(std::string_view lines, std::string_view /*made*/,
                               const ScreenForm& /*form*/) {
    show_lines(lines);
  }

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
