#include "console/failure_report.h"

#include <string>

#include "console/palette.h"

namespace decurly {

void write_failure_report(Console& console, const Failure& failure) {
  // Light grey is sent as the whole attribute, so it also replaces the
  // background and drops any blink mark.
  console.set_foreground_colour(palette::kLightGrey);
  console.end_the_line();
  std::string report = "Error " + std::to_string(failure.error_number);
  if (failure.location != Location::kNone) {
    report += " at pgm-ctr: " + std::to_string(static_cast<std::uint32_t>(failure.location));
  }
  console.write_text_piece_unchecked(report);
}

}  // namespace decurly
