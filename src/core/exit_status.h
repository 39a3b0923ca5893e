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

/// The status of a run ended by signal `signal_number` (SIGTERM, SIGHUP).
constexpr int exit_status_for_signal(int signal_number) { return 128 + signal_number; }

}  // namespace decurly
