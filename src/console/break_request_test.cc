#include "console/break_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <csignal>

#include "core/failure.h"
#include "support/pseudo_terminal.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;

bool readable_within(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, milliseconds) == 1;
}

TEST(BreakRequest, SigintOnlySetsTheFlag) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  watch_for_break_requests();
  ASSERT_FALSE(break_requested());
  raise(SIGINT);
  EXPECT_TRUE(break_requested());
  clear_break_request();
  EXPECT_FALSE(break_requested());
  sigaction(SIGINT, &before, nullptr);
}

TEST(BreakRequest, ActingOnItDiscardsTypedAheadKeysAndEndsTheRunWith130) {
  PseudoTerminal terminal;
  termios raw{};
  tcgetattr(terminal.slave(), &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal.slave(), TCSANOW, &raw);
  ASSERT_EQ(write(terminal.master(), "yes", 3), 3);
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
