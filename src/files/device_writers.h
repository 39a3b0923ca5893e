#pragma once

#include <memory>

#include "files/line_writer.h"
#include "files/screen_lines.h"

namespace decurly {

/// "NULL:": every line is discarded.
std::unique_ptr<LineWriter> discarding_writer();

/// "SCRN:": every line is shown on `screen`.
std::unique_ptr<LineWriter> screen_writer(ScreenLines& screen);

/// "LPT1:" to "LPT3:": there is no printer; the first line fails with error 244.
std::unique_ptr<LineWriter> printer_writer();

}  // namespace decurly
