#pragma once

#include <functional>
#include <string>
#include <vector>

namespace decurly::testing {

/// What a finished child left behind.
struct ProgramResult {
  int exit_status = -1;  ///< WEXITSTATUS, or -1 when a signal ended it
  int signal = 0;        ///< the signal that ended it, 0 when it exited
  std::string standard_output;
  std::string standard_error;
};

struct ProgramRun {
  std::vector<std::string> arguments;    ///< arguments[0] is the program
  std::string working_directory;         ///< empty: the current one
  std::vector<std::string> environment;  ///< "NAME=value"; empty: a plain C locale, no TERM
  std::string standard_input;            ///< fed through a pipe, then closed
  /// When set, standard input is held back until this returns true for what
  /// the child has written to standard error so far (it is asked again after
  /// each piece), so a test can change the world while a question waits.
  std::function<bool(const std::string& standard_error)> hold_input_until;
  /// Called every few milliseconds with the child's pid while it runs; lets
  /// a test send a signal once the run has reached a given point.
  std::function<void(int pid)> while_running;
  /// Starts the child in a session of its own, without a controlling
  /// terminal, as under cron or CI, whatever terminal the test runs in.
  bool without_a_terminal = false;
  int timeout_seconds = 60;
};

/// Runs the program with pipes for its three standard streams and waits for it.
ProgramResult run_program(const ProgramRun& run);

}  // namespace decurly::testing
