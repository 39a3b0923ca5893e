#pragma once

#include <memory>

#include "files/line_writer.h"
#include "files/screen_lines.h"

namespace decurly {

/// "NULL:": every line is discarded.
std::unique_ptr<LineWriter> discarding_writer();

/// "SCRN:": every line is shown on `screen`. With `hold_lines` (Infile is a
/// regular file, whose lines never keep the user waiting), the stretches of
/// lines made in place are held until about 64 KiB have come, and shown
/// together; a line written otherwise, `finish` and the end of the writer
/// show them.
std::unique_ptr<LineWriter> screen_writer(ScreenLines& screen, bool hold_lines);

/// "LPT1:" to "LPT3:": there is no printer; the first line fails with error 244.
std::unique_ptr<LineWriter> printer_writer();

}  // namespace decurly
