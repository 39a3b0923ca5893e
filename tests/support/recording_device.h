#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"

namespace decurly::testing {

/// A console device for tests: keeps every byte and every pause.
class RecordingDevice final : public ConsoleDevice {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  void pause_ticks(int ticks) override { pauses_.push_back(ticks); }

  /// The bytes written since the last call, which forgets them.
  std::string take() { return std::exchange(bytes_, {}); }
  const std::string& bytes() const { return bytes_; }
  const std::vector<int>& pauses() const { return pauses_; }

 private:
  std::string bytes_;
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
