/*
 * Puts a pseudo-terminal into raw mode and back, and compares the modes the system reports before
 * and after. The state behind it is shared by the whole process, so a test has to end with raw
 * mode off: otherwise the next enter would return true without touching its own terminal.
 */
#include "platform/raw_mode.h"

#include <gtest/gtest.h>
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

// Compares field by field, since padding in a termios may differ between equal modes.
bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// ISIG has to stay set, so that Ctrl+C still raises SIGINT; with VMIN and VTIME both 0 a read
// returns at once.
bool is_raw(const termios& mode) {
  return (mode.c_lflag & (ICANON | ECHO | IEXTEN)) == 0 && (mode.c_iflag & (ICRNL | IXON)) == 0 &&
         (mode.c_lflag & ISIG) != 0 && mode.c_cc[VMIN] == 0 && mode.c_cc[VTIME] == 0;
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
  // tcgetattr fails on a pipe, so enter returns before it stores a descriptor or mode.
  EXPECT_FALSE(enter_raw_mode(pipe_ends[0]));
  EXPECT_FALSE(raw_mode_is_on());
  {
    RawModeScope scope(pipe_ends[0]);
    EXPECT_FALSE(scope.on());
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST(RawMode, AScopeLeavesRawModeWhenAnExceptionPassesThrough) {
  PseudoTerminal terminal;
  const termios found = mode_of(terminal.slave());
  try {
    RawModeScope scope(terminal.slave());
    // The handler below matters: with no matching catch, the stack might not be unwound and the
    // scope's destructor not run.
    throw 130;
  } catch (int) {
  }
  EXPECT_FALSE(raw_mode_is_on());
  EXPECT_TRUE(same_mode(mode_of(terminal.slave()), found));
}

}  // namespace
}  // namespace decurly
