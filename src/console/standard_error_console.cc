#include "console/standard_error_console.h"

#include <cstdint>

#include "platform/console_output.h"
#include "platform/terminal.h"

namespace decurly {
namespace {

constexpr double kTicksPerSecond = 18.2;
constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

void StandardErrorConsole::write(std::string_view bytes) {
  const int refusal = write_to_console(fd_, bytes);
  if (first_refusal_ == 0) first_refusal_ = refusal;
}

void StandardErrorConsole::expect_many_lines() {
  // Lines shown in batches of 128 KiB and more, into the 64 KiB a pipe
  // holds at first, would go out in step with the reader: each write
  // waits for it to take most of the pipe, and it waits for the next one.
  make_room_in_a_pipe(fd_);
}

void StandardErrorConsole::pause_ticks(int ticks) {
  if (ticks <= 0) return;
  pause_for(std::chrono::nanoseconds(
      static_cast<std::int64_t>(ticks * (kNanosecondsPerSecond / kTicksPerSecond))));
}

ConsoleChange StandardErrorConsole::take_change() {
  const ConsoleChanges now = console_changes();
  if (now == seen_) return {};
  const ConsoleChange change{.continued = now.continued != seen_.continued,
                             .resized = now.resized != seen_.resized,
                             .columns = terminal_columns(fd_)};
  seen_ = now;
  return change;
}

void StandardErrorConsole::colour_shown(bool shown, std::string_view reset) {
  if (shown) set_colour_reset(fd_, reset);
  note_colour_shown(shown);
}

bool StandardErrorConsole::colour_reset_meanwhile() { return !colour_still_shown(); }

}  // namespace decurly
