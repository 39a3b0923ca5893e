#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/raw_mode.h"
#include "support/pseudo_terminal.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;
using testing::WatchedSignals;

constexpr std::string_view kReset = "\x1b[0m";

bool is_raw(int fd) {
  termios mode{};
  return tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

// Runs `body` in a child and returns its wait status.
template <typename Body>
int wait_status_of_child(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Everything in the pipe from the child's colour writes, once it has ended.
std::string drained(int fd) {
  std::string bytes;
  char buffer[64];
  fcntl(fd, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  return bytes;
}

class Pipe {
 public:
  Pipe() {
    if (pipe(ends_) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  int reading() const { return ends_[0]; }
  int writing() const { return ends_[1]; }

 private:
  int ends_[2];
};

TEST(Signals, BreakAndStopRequestsOnlyNoteThemselves) {
  const WatchedSignals watched;
  raise(SIGINT);
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_TRUE(break_requested());
  EXPECT_EQ(stop_requested(), SIGHUP) << "the first stop request is the one kept";
  const ConsoleChanges before = console_changes();
  raise(SIGWINCH);
  raise(SIGCONT);
  EXPECT_EQ(console_changes().resized, before.resized + 1);
  EXPECT_EQ(console_changes().continued, before.continued + 1);
}

TEST(Signals, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    const int status = wait_status_of_child([&] {
      signal(signal_number, SIG_IGN);  // as under nohup, or after trap ''
      watch_signals();
      struct sigaction now {};
      sigaction(signal_number, nullptr, &now);
      if (now.sa_handler != SIG_IGN) _exit(1);
      raise(signal_number);
      if (break_requested() || stop_requested() != 0) _exit(2);
      _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(signal_number) << ": status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(signal_number) << ": 1 handled, 2 noted";
  }
}

TEST(Signals, TakingTheSignalCourseEndsTheProcessByItBlockedOrNot) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool blocked : {false, true}) {
      const int status = wait_status_of_child([&] {
        watch_signals();
        if (blocked) {
          sigset_t only_this;
          sigemptyset(&only_this);
          sigaddset(&only_this, signal_number);
          sigprocmask(SIG_BLOCK, &only_this, nullptr);
        }
        take_the_signal_course(signal_number);
      });
      ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number) << ": status " << status;
      EXPECT_EQ(WTERMSIG(status), signal_number);
    }
  }
}

// Ctrl+\ cannot wait for the run to unwind: the handler gives the terminal
// back and resets the colour (only when one is shown) before the process
// ends by the signal.
TEST(Signals, QuitGivesTheConsoleBackThenEndsTheProcess) {
  for (const bool coloured : {true, false}) {
    PseudoTerminal terminal;
    Pipe colour;
    const int status = wait_status_of_child([&] {
      watch_signals();
      set_colour_reset(colour.writing(), kReset);
      note_colour_shown(coloured);
      if (!enter_raw_mode(terminal.slave())) _exit(1);
      raise(SIGQUIT);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
    EXPECT_FALSE(is_raw(terminal.slave()));
    EXPECT_EQ(drained(colour.reading()), coloured ? kReset : "");
  }
}

TEST(Signals, AStopGivesTheConsoleBackAndContinuingTakesRawModeAgain) {
  PseudoTerminal terminal;
  Pipe colour;
  const pid_t child = fork();
  if (child == 0) {
    // A process group of its own in the test's session, so the stop is not
    // discarded as it would be in an orphaned group.
    setpgid(0, 0);
    watch_signals();
    set_colour_reset(colour.writing(), kReset);
    if (!enter_raw_mode(terminal.slave())) _exit(1);
    for (int stop = 0; stop < 2; ++stop) {
      note_colour_shown(true);
      const unsigned continued = console_changes().continued;
      raise(SIGTSTP);
      if (!is_raw(terminal.slave())) _exit(2 + stop);
      if (console_changes().continued == continued) _exit(4);
      if (colour_still_shown()) _exit(5);
    }
    leave_raw_mode();
    _exit(0);
  }
  for (int stop = 0; stop < 2; ++stop) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "stop " << stop << ": status " << status;
    EXPECT_FALSE(is_raw(terminal.slave())) << "raw while stopped, stop " << stop;
    EXPECT_EQ(drained(colour.reading()), kReset) << "stop " << stop;
    kill(child, SIGCONT);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: no raw mode; 2, 3: not raw again; 4: continue not noted; 5: colour still noted";
}

TEST(Signals, AStopTheSystemDiscardsLeavesRawModeOn) {
  // In a process group that no job-control shell can continue (decurly
  // started straight from tmux, or from a script), the system discards
  // Ctrl+Z's stop; the prompt goes on waiting for keys and must still read
  // them raw.
  PseudoTerminal terminal;
  const int status = wait_status_of_child([&] {
    if (setsid() < 0) _exit(1);  // a new session: its one process group is orphaned
    watch_signals();
    if (!enter_raw_mode(terminal.slave())) _exit(1);
    const unsigned continued = console_changes().continued;
    raise(SIGTSTP);
    if (!is_raw(terminal.slave())) _exit(2);
    if (console_changes().continued == continued) _exit(3);
    leave_raw_mode();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: no raw mode; 2: not raw after the discarded stop; 3: not noted";
}

}  // namespace
}  // namespace decurly
