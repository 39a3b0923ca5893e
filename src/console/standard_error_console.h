#pragma once

#include <string_view>

#include "console/console.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace decurly {

/// The console device of the program: bytes to standard error, pauses on
/// the monotonic clock. Writing never fails the run: the dialogue is lost
/// when standard error is gone (a closed pipe included, which never raises
/// SIGPIPE here), but the files are still converted. Only lines of Outfile
/// shown as "SCRN:" look at `first_refusal` and fail.
class StandardErrorConsole final : public ConsoleDevice {
 public:
  /// `fd` is standard error except in tests.
  explicit StandardErrorConsole(int fd = kStandardErrorFd) : fd_(fd) {}

  /// All of `bytes`, through interrupted and short writes and a non-blocking
  /// descriptor; stops at the first other error.
  void write(std::string_view bytes) override;

  /// `ticks` ticks of 18.2 per second, through interruptions by signals.
  void pause_ticks(int ticks) override;

  int first_refusal() const override { return first_refusal_; }

  /// Continues and resizes since the last call, as the signals noted them,
  /// with the terminal's columns when there was one.
  ConsoleChange take_change() override;
  /// Kept where the handlers of SIGTSTP and SIGQUIT find it.
  void colour_shown(bool shown, std::string_view reset) override;
  bool colour_reset_meanwhile() override;
  /// Standard error into a pipe is given room for several batches of lines.
  void expect_many_lines() override;

 private:
  int fd_;
  int first_refusal_ = 0;
  ConsoleChanges seen_ = console_changes();
};

}  // namespace decurly
