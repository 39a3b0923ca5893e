#pragma once

#include <sys/types.h>

#include <optional>
#include <ostream>

#include "support/process_state.h"

namespace decurly::e2e {

/// How a program under test ended: it called exit with a status, or a signal
/// killed it. The two are kept apart on purpose: decurly exits with 130 after
/// Ctrl+C, which a shell would not tell from death by SIGINT.
struct ChildEnd {
  std::optional<int> exit_code;  ///< WEXITSTATUS, when the program exited
  std::optional<int> signal;     ///< WTERMSIG, when a signal killed it

  static ChildEnd exited_with(int exit_code);
  static ChildEnd killed_by(int signal_number);
  /// From a status filled in by waitpid for a program that has ended.
  static ChildEnd from_wait_status(int wait_status);

  friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
};

/// "exited with 3", "killed by signal 2 (Interrupt)": what a failed check shows.
std::ostream& operator<<(std::ostream& out, const ChildEnd& end);

/// True when process `pid` no longer runs: it is gone, or it is a zombie
/// that nobody has reaped yet (a container's first process may never reap).
bool process_is_gone(pid_t pid);

using testing::process_state;

}  // namespace decurly::e2e
