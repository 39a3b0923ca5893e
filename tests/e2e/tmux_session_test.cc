/*
 * Runs small shell commands and a fixture program in real tmux panes and checks what TmuxSession
 * reports about them: text, colours, cursor, terminal modes, size, environment and how the program
 * ended. Each test builds its own session, waits for a text or for the exit, and only then reads
 * the pane, since the program runs concurrently with the test. Commands whose screen is read after
 * the end linger for a second first.
 */
#include "e2e/tmux_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

namespace decurly::e2e {
namespace {

constexpr const char* kFixture = E2E_FIXTURE_CHILD;

constexpr std::string_view kBrightWhite = "\x1b[97m";
constexpr std::string_view kYellow = "\x1b[93m";

// tmux discards the output it has not processed yet when a pane's program
// ends; a second is ample for it to catch up.
constexpr const char* kThenLinger = "; sleep 1";

using TmuxSessionTest = TmuxTest;

TEST_F(TmuxSessionTest, CapturesWhatAProgramPrintedWithItsColours) {
  // With `sh -c`, the argument after the script becomes `$0`, so the escape sequences and the
  // newline reach printf without being quoted inside the script.
  TmuxSession tmux({.argv = {"sh", "-c", std::string("printf %s \"$0\"") + kThenLinger,
                             std::string(kBrightWhite) + "A" + std::string(kYellow) + "B\nnext"}});
  ASSERT_TRUE(tmux.wait_for_exit());
  EXPECT_EQ(tmux.child_end(), ChildEnd::exited_with(0));

  const std::string text = tmux.capture_text();
  // "AB\n" is 3 characters and "next\n" is 5, so 8 are compared; whatever the capture holds for
  // the rows below is left out.
  EXPECT_EQ(text.substr(0, 8), "AB\nnext\n") << text;
  const std::string coloured = tmux.capture_with_colours();
  EXPECT_NE(coloured.find(std::string(kBrightWhite) + "A"), std::string::npos) << coloured;

  const EmulatedScreen screen = tmux.captured_screen();
  EXPECT_EQ(screen.lines(), 25);
  EXPECT_EQ(screen.columns(), 80);
  EXPECT_EQ(screen.row(1), "AB");
  EXPECT_EQ(screen.row(2), "next");
  EXPECT_EQ(screen.cell(1, 1).foreground, palette::kBrightWhite);
  EXPECT_EQ(screen.cell(1, 2).foreground, palette::kYellow);
}

TEST_F(TmuxSessionTest, TypedKeysReachTheProgramAsAPersonTypesThem) {
  TmuxSession tmux({.argv = {"sh", "-c", std::string("\"$0\" echo") + kThenLinger, kFixture}});
  ASSERT_TRUE(tmux.wait_for_text("? "));
  // Positions count from 1: "? " fills columns 1 and 2, which leaves the cursor at column 3.
  EXPECT_EQ(tmux.captured_screen().cursor(), (Position{1, 3}));
  tmux.send_text("abx");
  // Seeing the "x" first proves it arrived before BSpace erases it; "abx" less "x" plus "c" gives
  // the 3 bytes "abc".
  ASSERT_TRUE(tmux.wait_for_text("? abx"));
  tmux.send_key("BSpace");
  tmux.send_text("c");
  tmux.send_key("Enter");
  ASSERT_TRUE(tmux.wait_for_text("got 3 bytes: abc"));
  ASSERT_TRUE(tmux.wait_for_exit());
  EXPECT_EQ(tmux.child_end(), ChildEnd::exited_with(0));
}

TEST_F(TmuxSessionTest, ThePanesTerminalModesAreReadWhileTheProgramRuns) {
  // The long sleep keeps the pane's terminal open after the fixture returns, so its restored modes
  // can still be read; the session's destructor ends the sleep.
  TmuxSession tmux({.argv = {"sh", "-c", "\"$0\" echo; sleep 30", kFixture}});
  ASSERT_TRUE(tmux.wait_for_text("? "));
  EXPECT_FALSE(tmux.terminal_modes().canonical());
  EXPECT_FALSE(tmux.terminal_modes().echoes());
  tmux.send_key("Enter");
  ASSERT_TRUE(tmux.wait_for_text("got 0 bytes: "));
  EXPECT_TRUE(tmux.terminal_modes().canonical());
  EXPECT_TRUE(tmux.terminal_modes().echoes());
}

TEST_F(TmuxSessionTest, CtrlCInterruptsTheProgram) {
  // The fixture runs without a shell around it, so the pane's end is the SIGINT itself and not a
  // shell's exit status for it.
  TmuxSession tmux({.argv = {kFixture, "keys"}});
  ASSERT_TRUE(tmux.wait_for_text("ready"));
  tmux.send_key("C-c");
  ASSERT_TRUE(tmux.wait_for_exit());
  EXPECT_EQ(tmux.child_end(), ChildEnd::killed_by(SIGINT));
}

TEST_F(TmuxSessionTest, EachSessionHasAPrivateServerThatGoesAtTheEnd) {
  // Kept outside the block because the check that the server has gone runs after `first` is
  // destroyed.
  pid_t first_server;
  {
    TmuxSession first({.argv = {"sleep", "30"}});
    TmuxSession second({.argv = {"sleep", "30"}});
    first_server = first.server_pid();
    EXPECT_NE(first.server_pid(), second.server_pid());
    EXPECT_NE(first.socket_path(), second.socket_path());
    EXPECT_FALSE(process_is_gone(first_server));
    EXPECT_EQ(first.child_end(), std::nullopt);
  }
  EXPECT_TRUE(process_is_gone(first_server));
}

TEST_F(TmuxSessionTest, ThePaneHasTheChosenSizeAndEnvironment) {
  TmuxSession tmux(
      {.argv = {"sh", "-c", std::string("stty size; echo \"[$TERM] [$NO_COLOR]\"") + kThenLinger},
       .environment = {"NO_COLOR=1", "TERM=screen-256color"},
       .lines = 10,
       .columns = 40});
  ASSERT_TRUE(tmux.wait_for_exit());
  const EmulatedScreen screen = tmux.captured_screen();
  // `stty size` prints rows before columns.
  EXPECT_EQ(screen.row(1), "10 40");
  EXPECT_EQ(screen.row(2), "[screen-256color] [1]");
}

}  // namespace
}  // namespace decurly::e2e
