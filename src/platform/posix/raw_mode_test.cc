#include "platform/raw_mode.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "support/pseudo_terminal.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;

termios mode_of(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) ADD_FAILURE() << "tcgetattr failed";
  return mode;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool is_raw(const termios& mode) {
  return (mode.c_lflag & (ICANON | ECHO | IEXTEN)) == 0 && (mode.c_iflag & (ICRNL | IXON)) == 0 &&
         (mode.c_lflag & ISIG) != 0 && mode.c_cc[VMIN] == 1 && mode.c_cc[VTIME] == 0;
}

TEST(RawMode, EnteredAndLeftByOnePairSafeToCallTwice) {
  PseudoTerminal terminal;
  const termios found = mode_of(terminal.slave());
  ASSERT_FALSE(is_raw(found));

  ASSERT_TRUE(enter_raw_mode(terminal.slave()));
  EXPECT_TRUE(raw_mode_is_on());
  const termios raw = mode_of(terminal.slave());
  EXPECT_TRUE(is_raw(raw));
  EXPECT_EQ(raw.c_oflag, found.c_oflag) << "output processing is the console's business";
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);

  EXPECT_TRUE(enter_raw_mode(terminal.slave()));
  leave_raw_mode();
  EXPECT_FALSE(raw_mode_is_on());
  EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found))
      << "a second enter must not save the raw mode";
  leave_raw_mode();
  EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found));
}

TEST(RawMode, NotATerminalIsLeftAlone) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(enter_raw_mode(pipe_ends[0]));
  EXPECT_FALSE(raw_mode_is_on());
  {
    RawModeScope scope(pipe_ends[0]);
    EXPECT_FALSE(scope.on());
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

extern "C" void custom_handler(int) {}

TEST(RawMode, TheSignalsGetTheirEarlierHandlingBack) {
  PseudoTerminal terminal;
  struct sigaction custom {
  }, before_term{}, before_tstp{};
  custom.sa_handler = custom_handler;
  sigemptyset(&custom.sa_mask);
  sigaction(SIGTERM, &custom, &before_term);
  sigaction(SIGTSTP, nullptr, &before_tstp);
  {
    RawModeScope scope(terminal.slave());
    ASSERT_TRUE(scope.on());
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, custom_handler);
  }
  struct sigaction after_term {
  }, after_tstp{};
  sigaction(SIGTERM, &before_term, &after_term);
  sigaction(SIGTSTP, nullptr, &after_tstp);
  EXPECT_EQ(after_term.sa_handler, custom_handler);
  EXPECT_EQ(after_tstp.sa_handler, before_tstp.sa_handler);
}

TEST(RawMode, AScopeLeavesRawModeWhenAnExceptionPassesThrough) {
  PseudoTerminal terminal;
  const termios found = mode_of(terminal.slave());
  try {
    RawModeScope scope(terminal.slave());
    throw 130;
  } catch (int) {
  }
  EXPECT_FALSE(raw_mode_is_on());
  EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found));
}

// Runs `body` in a child and returns its wait status.
template <typename Body>
int wait_status_of_child(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(RawMode, ATerminatingSignalGivesTheTerminalBackThenEndsTheProcess) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    PseudoTerminal terminal;
    const termios found = mode_of(terminal.slave());
    const int status = wait_status_of_child([&] {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      signal(signal_number, SIG_DFL);
      if (!enter_raw_mode(terminal.slave())) _exit(1);
      raise(signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number) << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found)) << strsignal(signal_number);
  }
}

TEST(RawMode, AnIgnoredSignalStaysIgnored) {
  PseudoTerminal terminal;
  const int status = wait_status_of_child([&] {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    if (!enter_raw_mode(terminal.slave())) _exit(1);
    raise(SIGHUP);
    if (!is_raw(mode_of(terminal.slave()))) _exit(2);
    leave_raw_mode();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RawMode, AStopGivesTheTerminalBackAndContinuingTakesRawModeAgain) {
  PseudoTerminal terminal;
  const termios found = mode_of(terminal.slave());
  const pid_t child = fork();
  if (child == 0) {
    // A process group of its own in the test's session, so the stop is not
    // discarded as it would be in an orphaned group.
    setpgid(0, 0);
    signal(SIGTSTP, SIG_DFL);
    signal(SIGCONT, SIG_DFL);
    if (!enter_raw_mode(terminal.slave())) _exit(1);
    for (int stop = 0; stop < 2; ++stop) {
      raise(SIGTSTP);
      if (!is_raw(mode_of(terminal.slave()))) _exit(2 + stop);
    }
    leave_raw_mode();
    _exit(0);
  }
  for (int stop = 0; stop < 2; ++stop) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "stop " << stop << ": status " << status;
    EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found)) << "raw while stopped, stop " << stop;
    kill(child, SIGCONT);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no raw mode; 2, 3: not raw again after continuing";
  EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found));
}

TEST(RawMode, AStopTheKernelDiscardsLeavesRawModeOn) {
  // In a process group that no job-control shell can continue (decurly
  // started straight from tmux, or from a script), the kernel discards
  // Ctrl+Z's SIGTSTP; the prompt goes on waiting for keys and must still
  // read them raw.
  PseudoTerminal terminal;
  const int status = wait_status_of_child([&] {
    if (setsid() < 0) _exit(1);  // a new session: its one process group is orphaned
    signal(SIGTSTP, SIG_DFL);
    if (!enter_raw_mode(terminal.slave())) _exit(1);
    raise(SIGTSTP);
    if (!is_raw(mode_of(terminal.slave()))) _exit(2);
    leave_raw_mode();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no raw mode; 2: not raw after the discarded stop";
}

}  // namespace
}  // namespace decurly
