#pragma once

namespace decurly {

/// What decurly hands back to the shell. A script can tell a finished
/// conversion from a refusal, a usage mistake and an interrupted run.
enum ExitStatus : int {
  kExitSuccess = 0,  ///< " Done " was shown, or the user answered "N".
  kExitFailure = 1,  ///< the failure report, a missing input file, or no answer at all.
  kExitUsage = 2,    ///< the usage text.
  kExitBreak = 130,  ///< Ctrl+C acted on (128 + SIGINT).
};

/// The status of a run ended by signal `signal_number` (SIGINT, SIGTERM,
/// SIGHUP): what a shell shows as `$?` for a process killed by it. Once the
/// run has closed its files and given the console back, the process does
/// die of that signal, so that a shell loop or make stops as well.
constexpr int exit_status_for_signal(int signal_number) { return 128 + signal_number; }

/// The signal a run with `exit_status` ended by, 0 for every other way out:
/// only those statuses are above 128.
constexpr int signal_of_exit_status(int exit_status) {
  return exit_status > 128 ? exit_status - 128 : 0;
}

}  // namespace decurly
