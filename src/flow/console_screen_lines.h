#pragma once

#include <string_view>

#include "console/console.h"
#include "files/screen_lines.h"

namespace decurly {

/// "SCRN:" on decurly's console: the text as a text piece (fit rule and
/// colour, but no look at the break flag, so a Ctrl+C lets the conversion
/// finish), then a line end. The driver, which owns the Console, makes one;
/// it lives apart from screen_lines.h so that the files library and its
/// tests need nothing of the console's implementation.
class ConsoleScreenLines final : public ScreenLines {
 public:
  explicit ConsoleScreenLines(Console& console) : console_(console) {}
  void show_line(std::string_view text) override {
    console_.write_text_piece_unchecked(text);
    console_.end_the_line();
  }

 private:
  Console& console_;
};

}  // namespace decurly
