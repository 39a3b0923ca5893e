#pragma once

#include "console/console.h"
#include "core/failure.h"

namespace decurly {

/// "Error n", and " at pgm-ctr: m" when the location is not kNone, in light
/// grey on black at the start of a new line. No line end follows: the frame
/// ends the line with `Console::end_an_unfinished_line` as the run ends.
/// Never looks at the break flag: the report is always shown whole.
void write_failure_report(Console& console, const Failure& failure);

}  // namespace decurly
