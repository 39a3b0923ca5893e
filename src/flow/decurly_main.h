#pragma once

namespace decurly {

/// The process around a run: signal handling, the console on standard
/// error, answers from standard input. Returns the exit status.
int decurly_main(int argc, const char* const* argv);

}  // namespace decurly
