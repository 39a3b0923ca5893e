#pragma once

#include <memory>
#include <string_view>

#include "console/console.h"
#include "console/shown_lines.h"
#include "core/failure.h"
#include "files/screen_lines.h"
#include "platform/errno_mapping.h"

namespace decurly {

/// "SCRN:" on decurly's console: each line as a text piece (fit rule and
/// colour, but no look at the break flag, so a Ctrl+C lets the conversion
/// finish), then a line end. The program flow, which owns the Console,
/// makes one for the output stream.
class ConsoleScreenLines final : public ScreenLines {
 public:
  explicit ConsoleScreenLines(Console& console) : console_(console) {}
  /// Fails at kWriteOutput once the console could not show a line: the
  /// lines would go nowhere (standard error closed, a pipe whose reader
  /// has gone, a full disk).
  void show_line(std::string_view text) override {
    show(text);
    fail_on_a_refusal();
  }

  /// The same for many lines, sent together: a refusal fails once they
  /// have been sent, as a file's writes fail a block at a time.
  void show_lines(std::string_view lines) override {
    console_.show_lines_unchecked(lines);
    fail_on_a_refusal();
  }

  void show_lines_at_the_end(std::string_view lines) override {
    console_.show_lines_unchecked(lines);
  }

  std::unique_ptr<ScreenForm> form_for_lines() override {
    console_.expect_many_lines();
    return std::make_unique<Form>(console_.shape_for_lines());
  }

  /// `form` is one this screen gave (see `form_for_lines`).
  void show_made_lines(std::string_view lines, std::string_view made,
                       const ScreenForm& form) override {
    console_.show_made_lines_unchecked(lines, made, static_cast<const Form&>(form).shape);
    fail_on_a_refusal();
  }

 private:
  /// The console's shape as it was when taken, so that no other thread
  /// looks at the console itself.
  struct Form final : ScreenForm {
    explicit Form(const ScreenShape& taken) : shape(taken) {}
    std::size_t most_bytes_for(std::size_t count) const override {
      return shown_bytes_at_most(count, shape);
    }
    char* make(std::string_view lines, char* out) const override {
      return show_lines_from_column_1(lines, shape, out);
    }
    const ScreenShape shape;
  };

  void show(std::string_view text) {
    console_.write_text_piece_unchecked(text);
    console_.end_the_line();
  }

  void fail_on_a_refusal() const {
    if (const int refusal = console_.first_refusal(); refusal != 0) {
      fail(error_number_for_errno(refusal), Location::kWriteOutput);
    }
  }

  Console& console_;
};

}  // namespace decurly
