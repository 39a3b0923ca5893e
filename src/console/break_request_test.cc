/*
 * Raises real signals in the test process to check which flags they set, then checks that acting
 * on a flag ends the run by throwing a RunEnd with an exit status. The last two tests set the
 * break flag directly and compare a terminal, whose typed-ahead keys must vanish, with a pipe,
 * whose bytes must stay.
 */
#include "console/break_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <csignal>

#include "core/failure.h"
#include "support/pseudo_terminal.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;
using testing::WatchedSignals;

// A timeout (0) and an error (-1) both count as not readable; with 0 milliseconds it asks without
// waiting.
bool readable_within(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, milliseconds) == 1;
}

TEST(BreakRequest, SigintOnlySetsTheFlag) {
  const WatchedSignals watched;
  ASSERT_FALSE(break_requested());
  raise(SIGINT);
  EXPECT_TRUE(break_requested());
  EXPECT_EQ(stop_requested(), 0);
  clear_break_request();
  EXPECT_FALSE(break_requested());
}

TEST(BreakRequest, SigtermAndSighupNoteTheFirstStopRequest) {
  for (const int first : {SIGTERM, SIGHUP}) {
    const WatchedSignals watched;
    raise(first);
    // The other signal follows, so the check below fails if a later stop replaces the first.
    raise(first == SIGTERM ? SIGHUP : SIGTERM);
    EXPECT_EQ(stop_requested(), first);
    EXPECT_FALSE(break_requested());
  }
}

TEST(BreakRequest, ActingOnRequestsFromOutsideEndsTheRunByTheirSignal) {
  struct Case {
    const char* what;
    bool breaking;
    int stop;
    int exit_status;
  } const cases[] = {
      {"nothing pending", false, 0, -1},
      {"Ctrl+C", true, 0, 130},
      {"SIGTERM", false, SIGTERM, 143},
      {"SIGHUP", false, SIGHUP, 129},
      {"Ctrl+C before SIGTERM", true, SIGTERM, 130},
  };
  for (const Case& c : cases) {
    const WatchedSignals watched;
    if (c.breaking) raise(SIGINT);
    if (c.stop != 0) raise(c.stop);
    // Stays -1 if the call returns, as it must with nothing pending. Otherwise the status is 128
    // plus the signal number: SIGTERM is 15, giving 143.
    int ended = -1;
    try {
      act_on_requests_from_outside(-1);
    } catch (const RunEnd& end) {
      ended = end.exit_status;
    }
    EXPECT_EQ(ended, c.exit_status) << c.what;
    EXPECT_FALSE(break_requested()) << c.what;
  }
}

TEST(BreakRequest, ActingOnItDiscardsTypedAheadKeysAndEndsTheRunWith130) {
  PseudoTerminal terminal;
  termios raw{};
  tcgetattr(terminal.slave(), &raw);
  // In line mode "yes" would not be readable without a line end; raw mode delivers it at once.
  cfmakeraw(&raw);
  tcsetattr(terminal.slave(), TCSANOW, &raw);
  ASSERT_EQ(write(terminal.master(), "yes", 3), 3);
  // Without this wait the keys might arrive after the discard, or the final check might pass with
  // nothing ever typed.
  ASSERT_TRUE(readable_within(terminal.slave(), 2000)) << "the typed-ahead keys did not arrive";

  note_break_request();
  try {
    act_on_break_request(terminal.slave());
    ADD_FAILURE() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_status, kExitBreak);
  }
  EXPECT_FALSE(break_requested());
  EXPECT_FALSE(readable_within(terminal.slave(), 0)) << "typed-ahead keys were left for the shell";
}

TEST(BreakRequest, ANonTerminalInputIsLeftAlone) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "y\n", 2), 2);
  note_break_request();
  EXPECT_THROW(act_on_break_request(pipe_ends[0]), RunEnd);
  EXPECT_TRUE(readable_within(pipe_ends[0], 0));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace decurly
