/*
 * Turns the raw status of an ended child into a value holding either an exit code or a signal,
 * prints such a value, and tells whether a process has stopped running.
 */
#include "e2e/child_end.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace decurly::e2e {

ChildEnd ChildEnd::exited_with(int exit_code) { return ChildEnd{exit_code, std::nullopt}; }

ChildEnd ChildEnd::killed_by(int signal_number) { return ChildEnd{std::nullopt, signal_number}; }

ChildEnd ChildEnd::from_wait_status(int wait_status) {
  if (WIFSIGNALED(wait_status)) return killed_by(WTERMSIG(wait_status));
  return exited_with(WEXITSTATUS(wait_status));
}

std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
  if (end.signal) {
    return out << "killed by signal " << *end.signal << " (" << strsignal(*end.signal) << ")";
  }
  if (end.exit_code) return out << "exited with " << *end.exit_code;
  return out << "no end recorded";
}

bool process_is_gone(pid_t pid) {
  // Signal 0 delivers nothing and only probes the pid; another error, such as EPERM, still means
  // that the process exists.
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const char state = process_state(pid);
  return state == 0 || state == 'Z';
}

}  // namespace decurly::e2e
