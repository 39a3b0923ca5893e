/*
 * Runs small real programs, each on a terminal of its own, and checks what the session reports
 * about them: screen cells, raw bytes, terminal modes and the way the program ended. The usual
 * path is to start a program, wait for text that proves it is ready, send keys or a signal, wait
 * for the exit and only then compare the end status. The waits give an assertion result, so
 * ASSERT_TRUE stops a test before later checks look at a state that was not reached. No session is
 * shared between tests.
 */
#include "e2e/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/scoped_directory.h"

namespace decurly::e2e {
namespace {

// The build supplies this path as a macro. The program there picks its behaviour from its first
// argument, such as "keys" or "echo".
constexpr const char* kFixture = E2E_FIXTURE_CHILD;

// SGR 97 and 93 select foregrounds from the bright set, so this yellow is the bright one and not
// the 33 of the normal set. SGR 0 puts the default colours back.
constexpr std::string_view kBrightWhite = "\x1b[97m";
constexpr std::string_view kYellow = "\x1b[93m";
constexpr std::string_view kResetAttributes = "\x1b[0m";

// The Enter key sends CR, not LF. A terminal in line mode normally turns it into LF, while a raw
// mode program reads 0d.
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kDelete = "\x7f";
constexpr std::string_view kBackspace = "\x08";
constexpr std::string_view kEscape = "\x1b";
constexpr std::string_view kLeftArrow = "\x1b[D";
// Terminals send this form of the arrow once a program has switched on application cursor keys.
constexpr std::string_view kLeftArrowApplicationMode = "\x1bOD";
// Byte 3 is the usual interrupt character: the terminal turns it into SIGINT as long as signals
// are enabled in its modes.
constexpr std::string_view kCtrlC = "\x03";

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What a program writes with printf '%s' TEXT: TEXT, byte for byte.
SessionOptions printing(std::string text) { return {.argv = {"printf", "%s", std::move(text)}}; }

SessionOptions fixture(const char* mode) { return {.argv = {kFixture, mode}}; }

TEST(TerminalSessionTest, ColouredTextReachesTheScreenCellsAndTheRawBytes) {
  const std::string text = std::string(kBrightWhite) + "A" + std::string(kYellow) + "B" +
                           std::string(kResetAttributes) + "C\nD";
  TerminalSession session(printing(text));
  ASSERT_TRUE(session.wait_for_exit());

  EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
  // Lines and columns count from 1. The colour sequences take up no cells, so A, B and C stand in
  // columns 1 to 3 of the first line.
  const Cell a = session.screen().cell(1, 1);
  const Cell b = session.screen().cell(1, 2);
  const Cell c = session.screen().cell(1, 3);
  EXPECT_EQ(a.text, "A");
  EXPECT_EQ(a.foreground, palette::kBrightWhite);
  EXPECT_EQ(b.text, "B");
  EXPECT_EQ(b.foreground, palette::kYellow);
  EXPECT_EQ(c.foreground, palette::kDefault);
  // D is in column 1 only because a CR came with the line feed; a bare LF would leave it in column
  // 4, below the end of "ABC".
  EXPECT_EQ(session.screen().row(2), "D");
  // The terminal, not the program, turns the line feed into CR LF.
  EXPECT_EQ(session.raw_output(), std::string(kBrightWhite) + "A" + std::string(kYellow) + "B" +
                                      std::string(kResetAttributes) + "C\r\nD");
}

// The fixture prints the bytes it reads in hex, so a byte changed on the way in shows up as a
// different group.
TEST(TerminalSessionTest, KeysReachARawModeProgramByteForByte) {
  struct Case {
    std::string_view keys;
    std::string_view shown;
  };
  // A key of several bytes has to arrive as one group: the left arrow gives "<1b 5b 44>", not
  // three groups. The 0d in the first case shows that CR is not turned into LF, and c3 a9 is the
  // UTF-8 form of one accented letter.
  const Case kCases[] = {
      {"Y\r", "<59 0d>"},
      {kDelete, "<7f>"},
      {kBackspace, "<08>"},
      {kLeftArrow, "<1b 5b 44>"},
      {kLeftArrowApplicationMode, "<1b 4f 44>"},
      {kEscape, "<1b>"},
      {"\u00e9", "<c3 a9>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
    TerminalSession session(fixture("keys"));
    // Keys sent before this could still meet the terminal's line mode, which translates CR and
    // handles 7f itself.
    ASSERT_TRUE(session.wait_for_text("ready"));
    session.send_keys(c.keys);
    ASSERT_TRUE(session.wait_for_text(c.shown));
    // Enter is what ends the program. The "Y\r" case already holds it, so a second one could reach
    // a program that has gone.
    if (c.keys.find('\r') == std::string_view::npos) session.send_keys(kEnter);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
  }
}

TEST(TerminalSessionTest, AnEchoingProgramShowsTheEditedLineAndGivesTheModesBack) {
  TerminalSession session(fixture("echo"));
  ASSERT_TRUE(session.wait_for_text("? "));
  // The prompt "? " fills columns 1 and 2, which leaves the cursor in column 3.
  EXPECT_EQ(session.screen().cursor(), (Position{1, 3}));
  // Without line mode and terminal echo the program gets each key at once and has to draw it
  // itself. Signals stay enabled, so Ctrl+C still works.
  EXPECT_FALSE(session.terminal_modes().canonical());
  EXPECT_FALSE(session.terminal_modes().echoes());
  EXPECT_TRUE(session.terminal_modes().signals());

  session.send_keys("abx");
  ASSERT_TRUE(session.wait_for_text("? abx"));
  session.send_keys(kDelete);
  // The whole row is compared because "? ab" is also the start of the old "? abx": finding that
  // text would not prove that the x is gone.
  ASSERT_TRUE(
      session.wait_until([&] { return session.screen().row(1) == "? ab"; }, "the x to be erased"));
  EXPECT_EQ(session.screen().cursor(), (Position{1, 5}));
  session.send_keys(std::string("c") + std::string(kEnter));
  ASSERT_TRUE(session.wait_for_text("got 3 bytes: abc"));
  ASSERT_TRUE(session.wait_for_exit());

  EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
  // The modes belong to the terminal and outlive the program, so they can still be compared with
  // those from before it ran.
  EXPECT_EQ(session.terminal_modes(), session.modes_at_start());
}

TEST(TerminalSessionTest, TerminalModesLeftRawAreSeenAfterTheProgramEnds) {
  TerminalSession session(fixture("leave-raw"));
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_TRUE(session.modes_at_start().canonical());
  EXPECT_TRUE(session.modes_at_start().echoes());
  EXPECT_FALSE(session.terminal_modes().canonical());
  EXPECT_NE(session.terminal_modes(), session.modes_at_start());
  const std::string before = session.modes_at_start().describe();
  const std::string after = session.terminal_modes().describe();
  // Signals stay enabled in both states, so isig appears in both descriptions. The absence of
  // icanon is what marks the raw state.
  EXPECT_NE(before.find("lflag: isig icanon echo"), std::string::npos) << before;
  EXPECT_NE(after.find("lflag: isig"), std::string::npos) << after;
  EXPECT_EQ(after.find("icanon"), std::string::npos) << after;
}

TEST(TerminalSessionTest, LongInputIsTypedWhileTheEchoIsRead) {
  // More than the terminal's input queue holds, so typing has to wait for
  // the program, which waits for its echo to be read.
  const std::string line(6000, 'a');
  TerminalSession session(fixture("echo"));
  ASSERT_TRUE(session.wait_for_text("? "));
  session.send_keys(line + std::string(kEnter));
  ASSERT_TRUE(session.wait_for_exit());
  // The raw bytes are searched because 6000 characters fill 75 rows of 80 columns, far more than
  // the screen keeps. The program's own CR LF has its LF expanded to CR LF by the terminal, hence
  // the two CRs.
  EXPECT_NE(session.raw_output().find("got 6000 bytes: " + line + "\r\r\n"), std::string::npos);
  EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
}

TEST(TerminalSessionTest, LargeOutputIsReadWhole) {
  TerminalSession session(
      {.argv = {"sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' x; echo; echo end"}});
  ASSERT_TRUE(session.wait_for_exit());
  // The sum is the x characters, CR LF from the bare echo, the 3 letters of "end" and its CR LF.
  EXPECT_EQ(session.raw_output().size(), 1000000u + 2 + 3 + 2);
  EXPECT_EQ(session.raw_output().substr(session.raw_output().size() - 7), "\r\nend\r\n");
  EXPECT_EQ(session.screen().row(24), "end");
}

TEST(TerminalSessionTest, ReportsHowTheProgramEnded) {
  struct Case {
    std::vector<std::string> argv;
    ChildEnd end;
  };
  // Exit status 130 is what shells use to report a SIGINT, yet here the program really exits, so
  // it must not be taken for a death by signal. In the last two cases $$ is the shell's own pid,
  // so the session's direct child is the one that dies.
  const Case kCases[] = {
      {{"sh", "-c", "exit 3"}, ChildEnd::exited_with(3)},
      {{"sh", "-c", "exit 130"}, ChildEnd::exited_with(130)},
      {{"sh", "-c", "kill -TERM $$"}, ChildEnd::killed_by(SIGTERM)},
      {{"sh", "-c", "kill -INT $$"}, ChildEnd::killed_by(SIGINT)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argv.back());
    TerminalSession session({.argv = c.argv});
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.child_end(), c.end);
  }
}

TEST(TerminalSessionTest, SignalsSentToTheProgramEndIt) {
  TerminalSession session({.argv = {"sleep", "30"}});
  // Asking for the end does not wait for it: a program that still runs gives an empty optional.
  EXPECT_EQ(session.child_end(), std::nullopt);
  session.send_signal(SIGTERM);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.child_end(), ChildEnd::killed_by(SIGTERM));
  // After the exit has been collected the pid may belong to another process, so a late signal is
  // refused with an exception.
  EXPECT_THROW(session.send_signal(SIGTERM), std::logic_error);
}

TEST(TerminalSessionTest, AHangUpSendsSighupAndEndsTheProgramsReads) {
  struct Case {
    std::vector<std::string> argv;
    ChildEnd end;
  };
  // With sh -c the word after the script becomes $0, here the fixture's path. An ignored signal
  // stays ignored across exec, so the fixture starts with SIGHUP already ignored.
  const Case kCases[] = {
      // SIGHUP's default action ends the program.
      {{kFixture, "keys"}, ChildEnd::killed_by(SIGHUP)},
      // Ignoring SIGHUP, it sees its read of the terminal end and exits.
      {{"sh", "-c", "trap '' HUP; exec \"$0\" keys", kFixture}, ChildEnd::exited_with(0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argv.front());
    TerminalSession session({.argv = c.argv});
    // In the second case this also proves that the trap is set and the exec done; an earlier
    // hang-up could still kill the shell.
    ASSERT_TRUE(session.wait_for_text("ready"));
    session.hang_up();
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.child_end(), c.end);
    // What was drawn before the hang-up stays readable, while typing and reading the modes need
    // the terminal and throw.
    EXPECT_TRUE(session.screen().shows("ready"));
    EXPECT_THROW(session.send_keys(kEnter), std::runtime_error);
    EXPECT_THROW(session.terminal_modes(), std::system_error);
  }
}

// Ignores SIGINT in the test process for one test, as a shell does for a
// command it starts in the background.
class IgnoredInterrupt {
 public:
  // One call installs the new action and saves the old one, which the destructor puts back so that
  // later tests find SIGINT as it was.
  IgnoredInterrupt() { sigaction(SIGINT, &ignore_, &old_); }
  ~IgnoredInterrupt() { sigaction(SIGINT, &old_, nullptr); }

 private:
  struct sigaction ignore_ = make_ignore();
  struct sigaction old_ {};
  static struct sigaction make_ignore() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    return action;
  }
};

TEST(TerminalSessionTest, CtrlCRaisesSigintInARawModeProgramEvenWhenTheTestIgnoresIt) {
  // This has to come before the session. A child inherits ignored signals through fork and exec,
  // so Ctrl+C would do nothing unless the session restores the default action.
  const IgnoredInterrupt ignored;
  TerminalSession session(fixture("keys"));
  ASSERT_TRUE(session.wait_for_text("ready"));
  session.send_keys(kCtrlC);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.child_end(), ChildEnd::killed_by(SIGINT));
}

TEST(TerminalSessionTest, TheTerminalHasTheChosenSizeAndWrapsAtItsWidth) {
  struct Case {
    int lines;
    int columns;
    std::string size_shown;
  };
  const Case kCases[] = {{25, 80, "25 80"}, {10, 40, "10 40"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size_shown);
    SessionOptions options = {.argv = {"sh", "-c", "stty size; printf %s \"$1\"", "sh",
                                       std::string(static_cast<size_t>(c.columns) + 5, 'w')},
                              .lines = c.lines,
                              .columns = c.columns};
    TerminalSession session(options);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.screen().row(1), c.size_shown);
    EXPECT_EQ(session.screen().row(2), std::string(static_cast<size_t>(c.columns), 'w'));
    EXPECT_EQ(session.screen().row(3), "wwwww");
    EXPECT_EQ(session.screen().lines(), c.lines);
  }
}

TEST(TerminalSessionTest, DefaultsAreAnXtermWithAUtf8Locale) {
  // locale charmap answers UTF-8 only if the locale can really be loaded, which LC_ALL alone would
  // not show.
  TerminalSession plain({.argv = {"sh", "-c", "echo \"[$TERM] [$LC_ALL] [$(locale charmap)]\""}});
  ASSERT_TRUE(plain.wait_for_exit());
  EXPECT_EQ(plain.screen().row(1), "[xterm-256color] [C.UTF-8] [UTF-8]");
  EXPECT_EQ(plain.screen().lines(), 25);
  EXPECT_EQ(plain.screen().columns(), 80);
}

TEST(TerminalSessionTest, TheProgramGetsItsEnvironmentAndNotTheTestProcesses) {
  setenv("DECURLY_E2E_LEAK", "leaked", 1);
  // ${NAME-unset} prints "unset" only for a missing variable, not for an empty one. The entry
  // "LC_ALL" without an equals sign removes that default instead of setting it.
  TerminalSession session({.argv = {"sh", "-c",
                                    "echo \"[$TERM] [${NO_COLOR-unset}] "
                                    "[${LC_ALL-unset}] [${DECURLY_E2E_LEAK-unset}]\""},
                           .environment = {"TERM=dumb", "NO_COLOR=1", "LC_ALL"}});
  // The program received its environment when it was started, so the variable can go before the
  // wait.
  unsetenv("DECURLY_E2E_LEAK");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.screen().row(1), "[dumb] [1] [unset] [unset]");
}

TEST(TerminalSessionTest, TheProgramStartsInTheWorkingDirectory) {
  // Declared before the session, so the directory is removed only after the session has ended.
  const testing::ScopedDirectory directory;
  TerminalSession session({.argv = {"pwd", "-P"}, .working_directory = directory.path()});
  ASSERT_TRUE(session.wait_for_exit());
  // pwd -P resolves symbolic links, so the expected path must be resolved too, for instance where
  // the temporary directory is itself a link.
  EXPECT_EQ(session.screen().row(1), std::filesystem::canonical(directory.path()).string());
}

TEST(TerminalSessionTest, TheScreenAnswersTheProgramsCursorQuery) {
  TerminalSession session(fixture("ask-cursor"));
  // The cursor report has the form ESC [ line ; column R. It reaches the program as terminal
  // input, so the emulated screen's answer has to be written back to the terminal.
  ASSERT_TRUE(session.wait_for_text("reply: ESC[2;7R"));
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
}

TEST(TerminalSessionTest, AFailedWaitEndsEarlyOnceTheProgramHasEndedAndShowsTheScreen) {
  TerminalSession session({.argv = {"sh", "-c", "echo hello"}});
  const auto start = Clock::now();
  const ::testing::AssertionResult result = session.wait_for_text("absent", milliseconds(5000));
  EXPECT_FALSE(result);
  // The limit lies below the 5000 ms timeout, so a wait that merely ran out of time would fail
  // here.
  EXPECT_LT(Clock::now() - start, milliseconds(4000));
  const std::string message = result.message();
  EXPECT_NE(message.find("the program has ended"), std::string::npos) << message;
  EXPECT_NE(message.find("exited with 0"), std::string::npos) << message;
  EXPECT_NE(message.find(" 1 |hello|"), std::string::npos) << message;
  // The message also carries the raw output with its control characters spelled out, hence the
  // doubled backslashes.
  EXPECT_NE(message.find("hello\\r\\n"), std::string::npos) << message;
}

TEST(TerminalSessionTest, AFailedWaitOnARunningProgramEndsAtItsTimeout) {
  // A quiet program, and one that never stops writing. The upper bound is
  // loose: a sanitizer build on a busy machine reads the flood slowly, and
  // what matters is that the wait ends long before `sleep 30` would.
  const std::vector<std::string> kPrograms[] = {{"sleep", "30"}, {"yes"}};
  for (const std::vector<std::string>& argv : kPrograms) {
    SCOPED_TRACE(argv.front());
    TerminalSession session({.argv = argv});
    const auto start = Clock::now();
    const ::testing::AssertionResult result = session.wait_for_exit(milliseconds(300));
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(result);
    EXPECT_GE(waited, milliseconds(300));
    EXPECT_LT(waited, milliseconds(10000));
    EXPECT_NE(std::string(result.message()).find("timed out after 300 ms"), std::string::npos)
        << result.message();
  }
}

TEST(TerminalSessionTest, ProgramsThatCannotStartAreReported) {
  struct Case {
    SessionOptions options;
    std::string_view message;
  };
  // A bare name is looked up in PATH, a name with a slash is executed as it stands, and "true"
  // exists, so in the last case only the directory can be at fault.
  const Case kCases[] = {
      {{.argv = {"decurly-e2e-no-such-program"}}, "cannot find program"},
      {{.argv = {"/nonexistent/decurly-e2e"}}, "cannot execute"},
      {{.argv = {"true"}, .working_directory = "/nonexistent/decurly-e2e"},
       "cannot change to the working directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.message));
    try {
      // A failed start has to come out of the constructor as an exception, not later as an exit
      // status of the program.
      TerminalSession session(c.options);
      ADD_FAILURE() << "the program started";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(TerminalSessionTest, EndingTheSessionKillsAProgramStillRunning) {
  pid_t pid;
  {
    TerminalSession session({.argv = {"sleep", "30"}});
    // The pid is copied out because the session no longer exists when it is checked.
    pid = session.pid();
    // Signal 0 delivers nothing and only tests that the process exists.
    ASSERT_EQ(kill(pid, 0), 0);
  }
  EXPECT_TRUE(process_is_gone(pid));
}

TEST(TerminalSessionTest, TheProgramHasNoDescriptorButItsTerminal) {
  // One descriptor that would survive exec, and another session's terminal.
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);
  // Must stay alive while the next session starts, so that its terminal is open in the test
  // process at that moment.
  TerminalSession other({.argv = {"sleep", "30"}});
  // The -m option puts the names on one line with commas, so row 1 holds the whole list.
  TerminalSession session({.argv = {"sh", "-c", "ls -m /proc/$$/fd"}});
  ASSERT_TRUE(session.wait_for_exit());
  close(inherited);
  EXPECT_EQ(session.screen().row(1), "0, 1, 2");
}

// Closes the test process's standard input for one test, as CI runs it.
class ClosedStandardInput {
 public:
  // The copy is made in the initialiser, before the body closes the original. From then on 0 is
  // the lowest free descriptor, so the next file or terminal opened gets that number.
  ClosedStandardInput() : saved_(dup(STDIN_FILENO)) { close(STDIN_FILENO); }
  ~ClosedStandardInput() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(TerminalSessionTest, WorksWhenTheTestHasNoStandardInput) {
  // Declared first and so destroyed last: the session may hold descriptor 0 itself, and restoring
  // standard input earlier would replace it under the session.
  const ClosedStandardInput closed;
  TerminalSession session(fixture("echo"));
  ASSERT_TRUE(session.wait_for_text("? "));
  session.send_keys("ok\r");
  ASSERT_TRUE(session.wait_for_text("got 2 bytes: ok"));
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
}

}  // namespace
}  // namespace decurly::e2e
