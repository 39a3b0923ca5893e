#include "files/device_writers.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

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
    while (!lines.empty()) {
      const std::size_t cr = lines.find('\r');
      show(lines.substr(0, cr));
      if (cr == std::string_view::npos) return;
      lines.remove_prefix(std::min(lines.size(), cr + 2));
    }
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

class ScreenWriter final : public LineDevice {
 public:
  explicit ScreenWriter(ScreenLines& screen) : screen_(screen) {}

 private:
  void show(std::string_view line) override { screen_.show_line(line); }
  ScreenLines& screen_;
};

class PrinterWriter final : public LineDevice {
  void show(std::string_view) override { fail(error::kNoSuchFacility, Location::kWriteOutput); }
};

}  // namespace

std::unique_ptr<LineWriter> discarding_writer() { return std::make_unique<DiscardingWriter>(); }

std::unique_ptr<LineWriter> screen_writer(ScreenLines& screen) {
  return std::make_unique<ScreenWriter>(screen);
}

std::unique_ptr<LineWriter> printer_writer() { return std::make_unique<PrinterWriter>(); }

}  // namespace decurly
