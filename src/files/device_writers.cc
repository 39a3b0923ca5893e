#include "files/device_writers.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "core/failure.h"
#include "files/input_stream.h"

namespace decurly {
namespace {

/// A device takes its lines one at a time, without their line ends. The
/// room for lines made in place is only where they are made.
class LineDevice : public LineWriter {
 public:
  void write_a_line(std::string_view text) override { show(text); }

  char* room_for_lines(std::size_t count) override {
    if (count > room_.size()) {
      try {
        room_.resize(std::max(count, kLongestStretch));
      } catch (const std::bad_alloc&) {
        fail(error::kOutOfMemory, Location::kWriteOutput);
      }
    }
    return room_.data();
  }

  void add_lines(std::size_t count) override { write_lines(std::string_view(room_.data(), count)); }

  void write_lines(std::string_view lines) override {
    // Each line ends in CR LF and holds no other CR.
    ScreenLines::for_each_line(lines, [this](std::string_view line) { show(line); });
  }

  void copy_lines(std::uint64_t, std::size_t) override {
    // Only a file or standard output is copied into (copies_inside_the_system).
    fail(error::kDeviceMisused, Location::kWriteOutput);
  }

  void finish() override {}

 protected:
  virtual void show(std::string_view line) = 0;

 private:
  std::string room_;
};

class DiscardingWriter final : public LineDevice {
 public:
  void add_lines(std::size_t) override {}
  void write_lines(std::string_view) override {}

 private:
  void show(std::string_view) override {}
};

class ScreenWriter final : public LineWriter {
 public:
  ScreenWriter(ScreenLines& screen, bool hold_lines) : screen_(screen), hold_lines_(hold_lines) {}

  /// Every way out of the run passes here, a failure elsewhere or a stop
  /// included: the lines held are shown before the run's last words.
  ~ScreenWriter() override {
    if (held_ == 0) return;
    try {
      screen_.show_lines_at_the_end(std::string_view(held_lines_.data(), held_));
    } catch (const std::bad_alloc&) {
      // No memory left to show them: the run's own report says so, or the
      // failure that ends it.
    }
  }
  ScreenWriter(const ScreenWriter&) = delete;
  ScreenWriter& operator=(const ScreenWriter&) = delete;

  void write_a_line(std::string_view text) override {
    show_held_lines();
    screen_.show_line(text);
  }

  char* room_for_lines(std::size_t count) override {
    if (held_ + count > held_lines_.size()) {
      try {
        held_lines_.resize(std::max(held_ + count, kHeldAtMost + kLongestStretch));
      } catch (const std::bad_alloc&) {
        fail(error::kOutOfMemory, Location::kWriteOutput);
      }
    }
    return held_lines_.data() + held_;
  }

  void add_lines(std::size_t count) override {
    held_ += count;
    if (!hold_lines_ || held_ >= kHeldAtMost) show_held_lines();
  }

  void write_lines(std::string_view lines) override {
    show_held_lines();
    screen_.show_lines(lines);
  }

  std::unique_ptr<ScreenForm> form_for_lines() override { return screen_.form_for_lines(); }

  void write_made_lines(std::string_view lines, std::string_view made,
                        const ScreenForm& form) override {
    show_held_lines();
    screen_.show_made_lines(lines, made, form);
  }

  void copy_lines(std::uint64_t, std::size_t) override {
    // Only a file or standard output is copied into (copies_inside_the_system).
    fail(error::kDeviceMisused, Location::kWriteOutput);
  }

  void finish() override { show_held_lines(); }

  // The console writes them to standard error. A large Infile is then
  // converted in batches, as for a file, and only the writer thread shows
  // them while the conversion runs.
  bool writes_to_a_descriptor() const override { return true; }

 private:
  // The lines a read brings are held until this many have come, so that
  // the console shows them in writes of about this size rather than one
  // for each read.
  static constexpr std::size_t kHeldAtMost = 64 * 1024;

  void show_held_lines() {
    const std::size_t held = std::exchange(held_, 0);
    if (held > 0) screen_.show_lines(std::string_view(held_lines_.data(), held));
  }

  ScreenLines& screen_;
  bool hold_lines_;  // Infile is a regular file: the next lines never wait
  std::string held_lines_;
  std::size_t held_ = 0;
};

class PrinterWriter final : public LineDevice {
  void show(std::string_view) override { fail(error::kNoSuchFacility, Location::kWriteOutput); }
};

}  // namespace

std::unique_ptr<LineWriter> discarding_writer() { return std::make_unique<DiscardingWriter>(); }

std::unique_ptr<LineWriter> screen_writer(ScreenLines& screen, bool hold_lines) {
  return std::make_unique<ScreenWriter>(screen, hold_lines);
}

std::unique_ptr<LineWriter> printer_writer() { return std::make_unique<PrinterWriter>(); }

}  // namespace decurly
