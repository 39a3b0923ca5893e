#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"

namespace decurly::testing {

/// A console device for tests: keeps every byte and every pause, and
/// reports the changes and the colour reset a test sets up.
class RecordingDevice final : public ConsoleDevice {
 public:
  void write(std::string_view bytes) override {
    bytes_.append(bytes);
    ++writes_;
  }
  void pause_ticks(int ticks) override { pauses_.push_back(ticks); }
  ConsoleChange take_change() override { return std::exchange(change, {}); }
  void colour_shown(bool shown, std::string_view reset) override {
    colour_is_shown = shown;
    colour_reset = reset;
    reset_meanwhile = false;
  }
  bool colour_reset_meanwhile() override { return reset_meanwhile; }

  ConsoleChange change;          ///< what the next `take_change` reports
  bool colour_is_shown = false;  ///< as the console last said
  std::string colour_reset;      ///< what the console said resets its colour
  bool reset_meanwhile = false;  ///< as if a stop had written the reset

  /// The bytes written since the last call, which forgets them.
  std::string take() { return std::exchange(bytes_, {}); }
  const std::string& bytes() const { return bytes_; }
  const std::vector<int>& pauses() const { return pauses_; }
  /// How many writes there were in all.
  int writes() const { return writes_; }

 private:
  std::string bytes_;
  int writes_ = 0;
  std::vector<int> pauses_;
};

/// The four colours of decurly's dialogue as the console sends them.
inline constexpr std::string_view kBrightWhite = "\x1b[0;97;40m";
inline constexpr std::string_view kLightCyan = "\x1b[0;96;40m";
inline constexpr std::string_view kYellow = "\x1b[0;93;40m";
inline constexpr std::string_view kLightGrey = "\x1b[0;37;40m";
inline constexpr std::string_view kResetColour = "\x1b[0m";
inline constexpr std::string_view kBell = "\a";

}  // namespace decurly::testing
