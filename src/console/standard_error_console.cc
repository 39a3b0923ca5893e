#include "console/standard_error_console.h"

#include <cstdint>

#include "platform/console_output.h"

namespace decurly {
namespace {

constexpr double kTicksPerSecond = 18.2;
constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

void StandardErrorConsole::write(std::string_view bytes) {
  const int refusal = write_to_console(fd_, bytes);
  if (first_refusal_ == 0) first_refusal_ = refusal;
}

void StandardErrorConsole::pause_ticks(int ticks) {
  if (ticks <= 0) return;
  pause_for(std::chrono::nanoseconds(
      static_cast<std::int64_t>(ticks * (kNanosecondsPerSecond / kTicksPerSecond))));
}

}  // namespace decurly
