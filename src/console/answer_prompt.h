#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/standard_descriptors.h"

namespace decurly {

/// How long the prompt waits for the rest of an escape sequence before it
/// takes an ESC as the Escape key. Sequences from a terminal arrive in one
/// burst; a person cannot type Escape and "[" this close together.
inline constexpr std::chrono::milliseconds kLoneEscapeWait{100};

/// What the prompt shows before the typed answer.
inline constexpr std::string_view kQuestionMark = "? ";

/// Shows "? " at the cursor (no fit rule), lets the user type and edit a
/// line (see `LineEditor`) until Enter, ends the line and returns the line's
/// first field (see `first_field`).
///
/// Keys come from `input_fd`, standard input in the program. A terminal is
/// read in raw mode, for the prompt only. Anything else is read as one line
/// up to LF or CR (an LF right after a CR that ended the previous answer is
/// skipped) and echoed; it is not edited.
///
/// While it waits, a break request is acted on at once: the run ends with
/// kExitBreak. When the input ends before Enter, the line is ended and the
/// run ends with kExitFailure, as after "N" but telling a script that no
/// answer came.
std::string read_an_answer_line(Console& console, int input_fd = kStandardInputFd);

/// For a question that nothing can answer (no terminal to ask): shows "? "
/// and ends as `read_an_answer_line` does at the end of the input: the line
/// is ended and the run ends with kExitFailure.
[[noreturn]] void no_answer_can_come(Console& console);

}  // namespace decurly
