// The ways a run is cut short in a terminal: Ctrl+C at the question and
// during a conversion, the end of the input before Enter, a hang-up, and
// signals that arrive while the question holds the terminal in raw mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/decurly_dialogue.h"

namespace decurly::e2e {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How soon "at once" is: SIGINT wakes decurly's wait for a key at once;
// this leaves room for a loaded machine.
constexpr milliseconds kAtOnce{1000};

long long size_of(const std::filesystem::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

TEST_F(DialogueTest, CtrlCAtTheQuestionEndsTheRunAtOnceWithNothingTouched) {
  // Typed before Ctrl+C: nothing, an answer without its Enter, a wrong
  // answer that brought the question back.
  struct Case {
    std::string name;
    std::string before;
    int question_shown;
  };
  const Case kCases[] = {
      {"nothing typed", "", 1},
      {"y without Enter", "y", 1},
      {"at the question asked again", "yes" + std::string(key::kEnter), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FileState output_before = make_existing_output();
    const FileState input_before = state_of("in.txt");
    start({"in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    session().send_keys(c.before);
    if (c.question_shown == 1) {
      ASSERT_TRUE(wait_for_the_echo(c.before));
    } else {
      ASSERT_TRUE(wait_for_the_question(c.question_shown));
    }

    const auto pressed = Clock::now();
    session().send_keys(key::kCtrlC);
    expect_end(ChildEnd::killed_by(SIGINT));
    EXPECT_LT(Clock::now() - pressed, kAtOnce);

    EXPECT_FALSE(screen().shows(shown::kDone)) << screen().dump();
    EXPECT_EQ(lines_showing(screen(), question_for("OUT.TXT")), c.question_shown)
        << "no question after Ctrl+C";
    EXPECT_EQ(screen().bell_count(), 0);
    EXPECT_EQ(state_of("out.txt"), output_before);
    EXPECT_EQ(state_of("in.txt"), input_before);
  }
}

// A document of a few hundred megabytes, written a block at a time, and
// one converted block, so that the output can be checked the same way.
struct LargeDocument {
  static constexpr std::string_view kLine =
      "Some {CStext with {C1codes{BD and a {brace} or two, for a while.\r\n";
  static constexpr std::string_view kConvertedLine =
      "Some text with codes and a brace} or two, for a while.\r\n";
  static constexpr int kLinesPerBlock = 16384;
  static constexpr int kBlocks = 300;

  static std::string block_of(std::string_view line) {
    std::string block;
    block.reserve(line.size() * kLinesPerBlock);
    for (int i = 0; i < kLinesPerBlock; ++i) block += line;
    return block;
  }

  static void write_to(const std::filesystem::path& path) {
    const std::string block = block_of(kLine);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kBlocks; ++i) out.write(block.data(), static_cast<long>(block.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  }

  static long long converted_size() {
    return static_cast<long long>(kConvertedLine.size()) * kLinesPerBlock * kBlocks;
  }

  // True when `path` holds the whole conversion, compared block by block.
  static ::testing::AssertionResult is_converted(const std::filesystem::path& path) {
    const std::string expected = block_of(kConvertedLine);
    std::ifstream in(path, std::ios::binary);
    std::string got(expected.size(), '\0');
    for (int i = 0; i < kBlocks; ++i) {
      in.read(got.data(), static_cast<long>(got.size()));
      if (in.gcount() != static_cast<long>(got.size()) || got != expected) {
        return ::testing::AssertionFailure() << "block " << i << " of the output differs";
      }
    }
    if (in.peek() != std::char_traits<char>::eof()) {
      return ::testing::AssertionFailure() << "the output is longer than the conversion";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DialogueTest, CtrlCDuringAConversionLetsItFinishAndEndsWithoutDone) {
  const std::filesystem::path input = directory_.file("large.txt");
  const std::filesystem::path output = directory_.file("out.txt");
  LargeDocument::write_to(input);
  const FileState input_before = state_of("large.txt");

  start({"large.txt", "out.txt"});
  // Ctrl+C as soon as the output file has its first bytes.
  const auto deadline = Clock::now() + kDefaultWait;
  long long size_when_pressed = 0;
  while ((size_when_pressed = size_of(output)) <= 0 && Clock::now() < deadline) {
    session().read_pending_output();
    std::this_thread::sleep_for(milliseconds(1));
  }
  session().send_keys(key::kCtrlC);
  ASSERT_GT(size_when_pressed, 0) << "the conversion did not start in time";
  ASSERT_LT(size_when_pressed, LargeDocument::converted_size())
      << "the conversion was over before Ctrl+C could be pressed";

  ASSERT_TRUE(session().wait_for_exit(std::chrono::seconds(30)));
  EXPECT_EQ(session().child_end(), ChildEnd::killed_by(SIGINT));
  EXPECT_EQ(session().terminal_modes(), session().modes_at_start());
  EXPECT_TRUE(screen().shows(std::string(shown::kCreatingLabel) + "OUT.TXT"));
  EXPECT_FALSE(screen().shows(shown::kDone)) << screen().dump();
  EXPECT_EQ(size_of(output), LargeDocument::converted_size());
  EXPECT_TRUE(LargeDocument::is_converted(output));
  EXPECT_EQ(state_of("large.txt").modified_seconds, input_before.modified_seconds);
  EXPECT_EQ(size_of(input), static_cast<long long>(LargeDocument::kLine.size()) *
                                LargeDocument::kLinesPerBlock * LargeDocument::kBlocks);
}

TEST_F(DialogueTest, TheInputEndingBeforeEnterEndsTheRunWithNothingTouched) {
  // Standard input other than the terminal, which keeps the dialogue: the
  // answer is read as a line and echoed.
  struct Case {
    std::string name;
    std::string shell_line;
    std::string echo;
  };
  const Case kCases[] = {
      {"nothing at all", "exec \"$0\" \"$@\" < /dev/null", ""},
      {"an answer without its line end", "printf y | exec \"$0\" \"$@\"", "y"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FileState output_before = make_existing_output();
    start_command({"sh", "-c", c.shell_line, DECURLY_BINARY, "in.txt", "out.txt"});
    expect_end(ChildEnd::exited_with(1));
    EXPECT_EQ(cells_from(screen(), {6, 1}, static_cast<int>(question_for("OUT.TXT").size() + 1)),
              question_for("OUT.TXT") + (c.echo.empty() ? " " : c.echo))
        << screen().dump();
    EXPECT_TRUE(cells_have_colour(
        screen(), {6, 1}, static_cast<int>(question_for("OUT.TXT").size()), palette::kYellow));
    for (int line = 7; line <= screen().lines(); ++line) EXPECT_EQ(screen().row(line), "");
    EXPECT_EQ(state_of("out.txt"), output_before);
  }
}

TEST_F(DialogueTest, AHangUpAtTheQuestionEndsTheRunWithNothingTouched) {
  struct Case {
    std::string name;
    std::string shell_line;
    ChildEnd end;
  };
  const Case kCases[] = {
      // Closing the window: SIGHUP, after the terminal's modes are given back.
      {"SIGHUP taken", "exec \"$0\" \"$@\"", ChildEnd::killed_by(SIGHUP)},
      // Under nohup the hang-up is only the end of the input.
      {"SIGHUP ignored", "trap '' HUP; exec \"$0\" \"$@\"", ChildEnd::exited_with(1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FileState output_before = make_existing_output();
    start_command({"sh", "-c", c.shell_line, DECURLY_BINARY, "in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    session().send_keys("y");
    ASSERT_TRUE(wait_for_the_echo("y"));
    session().hang_up();
    ASSERT_TRUE(session().wait_for_exit());
    EXPECT_EQ(session().child_end(), c.end);
    EXPECT_EQ(state_of("out.txt"), output_before);
  }
}

TEST_F(DialogueTest, ASignalAtTheQuestionGivesTheTerminalBackThenTakesItsCourse) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const FileState output_before = make_existing_output();
    // No core file from SIGQUIT.
    start_command(
        {"sh", "-c", "ulimit -c 0; exec \"$0\" \"$@\"", DECURLY_BINARY, "in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    session().send_keys("y");
    ASSERT_TRUE(wait_for_the_echo("y"));
    session().send_signal(signal_number);
    expect_end(ChildEnd::killed_by(signal_number));
    EXPECT_FALSE(screen().shows(shown::kDone));
    EXPECT_EQ(state_of("out.txt"), output_before);
    EXPECT_EQ(last_colour_sequence(session().raw_output()), "\x1b[0m")
        << "the shell's prompt would come up in decurly's colour";
  }
}

TEST_F(DialogueTest, CtrlZThatCannotStopDecurlyLeavesTheQuestionReadingKeys) {
  // decurly leads its own session here, as when tmux starts it directly, so
  // no shell can continue it and the kernel discards the stop.
  make_existing_output();
  start({"in.txt", "out.txt"});
  ASSERT_TRUE(wait_for_the_question());
  session().send_keys(key::kCtrlZ);
  // Back from the stop the system discarded, decurly draws the question
  // again, over itself.
  ASSERT_TRUE(session().wait_until(
      [&] { return occurrences(session().raw_output(), shown::kOverwriteExisting) == 2; },
      "the question drawn again"));
  EXPECT_FALSE(session().terminal_modes().canonical());
  // Typed into a terminal that edits lines itself, Left would show as "^[[D".
  session().send_keys("x");
  ASSERT_TRUE(wait_for_the_echo("x"));
  session().send_keys(key::kLeft);
  ASSERT_TRUE(wait_for_the_echo(""));
  session().send_keys("y");
  ASSERT_TRUE(wait_for_the_echo("y"));
  session().send_keys(key::kEnter);
  expect_end(ChildEnd::exited_with(0));
  EXPECT_EQ(screen().row(6), question_for("OUT.TXT") + "y");
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
}

// A shell loop over three files, Ctrl+C at the first question: decurly dies
// of SIGINT, so bash stops the loop too; the second file is never asked about.
TEST_F(DialogueTest, CtrlCAtTheQuestionStopsTheShellLoopAroundIt) {
  for (const char* name : {"a", "b", "c"}) {
    testing::write_file(directory_.file(std::string(name) + ".txt"), kDocument);
    testing::write_file(directory_.file(std::string(name) + ".out"), kOldOutput);
  }
  start_command({"bash", "-c",
                 "for f in a b c; do \"$0\" $f.txt $f.out; done; echo the loop went on",
                 DECURLY_BINARY});
  ASSERT_TRUE(wait_for_the_question(question_for("A.OUT"), 1));
  session().send_keys(key::kCtrlC);
  ASSERT_TRUE(session().wait_for_exit());
  EXPECT_EQ(session().child_end(), ChildEnd::killed_by(SIGINT));
  EXPECT_FALSE(screen().shows(question_for("B.OUT"))) << screen().dump();
  EXPECT_FALSE(screen().shows("the loop went on")) << screen().dump();
  EXPECT_EQ(session().terminal_modes(), session().modes_at_start());
  EXPECT_EQ(testing::read_file(directory_.file("a.out")), kOldOutput);
}

// SIGTERM or SIGHUP during a large conversion: decurly is killed by it once
// the whole lines converted so far are written, with the terminal's modes
// and colours given back. Ignored (nohup, trap ''), they change nothing.
TEST_F(DialogueTest, ASignalDuringAConversionEndsItAfterAWholeLineUnlessIgnored) {
  const std::filesystem::path output = directory_.file("out.txt");
  LargeDocument::write_to(directory_.file("large.txt"));
  struct Case {
    std::string name;
    int signal_number;
    std::string shell_line;
    bool ignored;
  };
  const Case kCases[] = {
      {"SIGTERM", SIGTERM, "exec \"$0\" \"$@\"", false},
      {"SIGHUP", SIGHUP, "exec \"$0\" \"$@\"", false},
      // nohup sends the dialogue to nohup.out.
      {"SIGHUP under nohup", SIGHUP, "exec nohup \"$0\" \"$@\"", true},
      {"SIGTERM after trap ''", SIGTERM, "trap '' TERM; exec \"$0\" \"$@\"", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(output);
    start_command({"sh", "-c", c.shell_line, DECURLY_BINARY, "large.txt", "out.txt", "/B"});
    ASSERT_TRUE(session().wait_until([&] { return size_of(output) > 0; }, "the conversion to begin",
                                     std::chrono::seconds(30)));
    session().send_signal(c.signal_number);
    const long long size_when_sent = size_of(output);
    ASSERT_TRUE(session().wait_for_exit(std::chrono::seconds(60)));
    ASSERT_LT(size_when_sent, LargeDocument::converted_size()) << "the conversion was over first";
    EXPECT_EQ(session().terminal_modes(), session().modes_at_start());
    // Under nohup the dialogue goes to a file, without colour.
    const bool under_nohup = c.shell_line.find("nohup") != std::string::npos;
    EXPECT_EQ(last_colour_sequence(session().raw_output()), under_nohup ? "" : "\x1b[0m");
    if (c.ignored) {
      EXPECT_EQ(session().child_end(), ChildEnd::exited_with(0));
      if (under_nohup) {
        EXPECT_NE(testing::read_file(directory_.file("nohup.out")).find(shown::kDone),
                  std::string::npos);
      } else {
        EXPECT_TRUE(screen().shows(shown::kDone)) << screen().dump();
      }
      EXPECT_TRUE(LargeDocument::is_converted(output));
      continue;
    }
    EXPECT_EQ(session().child_end(), ChildEnd::killed_by(c.signal_number));
    EXPECT_FALSE(screen().shows(shown::kDone));
    const long long written = size_of(output);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, LargeDocument::converted_size());
    EXPECT_EQ(written % static_cast<long long>(LargeDocument::kConvertedLine.size()), 0)
        << "Outfile ends inside a line";
  }
}

// A FIFO as Outfile (no question: it is no existing file): the open waits
// for a reader, and the writes wait for one that stopped reading. Ctrl+C
// ends either wait at once, by SIGINT.
TEST_F(DialogueTest, CtrlCEndsAWaitForAFifoAtOnce) {
  LargeDocument::write_to(directory_.file("large.txt"));
  const std::filesystem::path fifo = directory_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that reads nothing" : "no reader");
    // Opened without waiting, and never read: the FIFO fills.
    const int reading_end = reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    start({"large.txt", "fifo"});
    ASSERT_TRUE(session().wait_for_text(std::string(shown::kCreatingLabel) + "FIFO"));
    // Waiting: in the open, or in a write once the FIFO is full.
    ASSERT_TRUE(session().wait_until(
        [&] {
          int held = 0;
          return process_state(session().pid()) == 'S' &&
                 (reading_end < 0 || (ioctl(reading_end, FIONREAD, &held) == 0 &&
                                      held == fcntl(reading_end, F_GETPIPE_SZ)));
        },
        "decurly to wait for the FIFO"));
    const auto pressed = Clock::now();
    session().send_keys(key::kCtrlC);
    ASSERT_TRUE(session().wait_for_exit());
    EXPECT_LT(Clock::now() - pressed, kAtOnce);
    EXPECT_EQ(session().child_end(), ChildEnd::killed_by(SIGINT));
    EXPECT_EQ(session().terminal_modes(), session().modes_at_start());
    EXPECT_EQ(last_colour_sequence(session().raw_output()), "\x1b[0m");
    if (reading_end >= 0) close(reading_end);
  }
}

// Ctrl+Z at the question under a shell with job control, then fg: the
// shell's prompt came up in its own colours, and back in the foreground
// decurly shows the question again with the answer typed so far, and goes
// on reading keys.
TEST_F(DialogueTest, FgAfterCtrlZDrawsTheQuestionAgain) {
  make_existing_output();
  start_command({"bash", "-m", "-c",
                 "\"$0\" in.txt out.txt; echo \"[stopped $?]\"; fg >/dev/null; echo \"[back $?]\"",
                 DECURLY_BINARY});
  ASSERT_TRUE(wait_for_the_question());
  session().send_keys("y");
  ASSERT_TRUE(wait_for_the_echo("y"));
  session().send_keys(key::kCtrlZ);
  ASSERT_TRUE(session().wait_for_text("[stopped 148]"));
  const auto stopped = screen().find("[stopped 148]");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(screen().cell(stopped->line, stopped->column).foreground, palette::kDefault)
      << "the shell's line is in decurly's colour";
  ASSERT_TRUE(session().wait_until(
      [&] {
        for (int line = stopped->line + 1; line <= screen().lines(); ++line) {
          if (screen().row(line) == question_for("OUT.TXT") + "y") return true;
        }
        return false;
      },
      "the question with its answer below the shell's line"));
  ASSERT_FALSE(session().terminal_modes().canonical()) << "keys are read raw again";
  session().send_keys(key::kEnter);
  ASSERT_TRUE(session().wait_for_text("[back 0]"));
  EXPECT_TRUE(screen().shows(shown::kDone));
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
}

// A resize at the question: the question is drawn again on a fresh line
// at the new width, with the answer typed so far, and the echo and the fit
// rule go on at that width.
TEST_F(DialogueTest, AResizeDrawsTheQuestionAgainAtTheNewWidth) {
  make_existing_output();
  start({"in.txt", "out.txt"});
  ASSERT_TRUE(wait_for_the_question());
  session().send_keys("y");
  ASSERT_TRUE(wait_for_the_echo("y"));
  // 30 columns: the question's 33 characters wrap after its 30th.
  const std::string question = question_for("OUT.TXT");
  session().resize(25, 30);
  ASSERT_TRUE(session().wait_until(
      [&] {
        for (int line = 2; line <= screen().lines(); ++line) {
          if (screen().row(line - 1) == question.substr(0, 30) &&
              screen().row(line) == question.substr(30) + "y" &&
              screen().cursor() == Position{line, static_cast<int>(question.size()) - 30 + 2}) {
            return true;
          }
        }
        return false;
      },
      "the question and its answer drawn again at 30 columns, the cursor after the answer"));
  session().send_keys(key::kEnter);
  expect_end(ChildEnd::exited_with(0));
  EXPECT_TRUE(screen().shows(shown::kDone)) << screen().dump();
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
}

// TERM=dumb, or an Emacs shell buffer, or a log: not one escape sequence,
// colour or cursor, even for an erase that crosses the line above.
TEST_F(DialogueTest, ADumbTerminalGetsNoEscapeSequenceAtAll) {
  make_existing_output();
  start_command({DECURLY_BINARY, "in.txt", "out.txt"}, 40, {"TERM=dumb"});
  ASSERT_TRUE(wait_for_the_question());
  // At 40 columns the answer wraps after 5 characters; the erases go back
  // across the line above.
  session().send_keys("abcdefg" + std::string(7, '\x7f') + "y\r");
  ASSERT_TRUE(session().wait_for_exit());
  EXPECT_EQ(session().child_end(), ChildEnd::exited_with(0));
  EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
  EXPECT_EQ(session().raw_output().find('\x1b'), std::string::npos)
      << ::testing::PrintToString(session().raw_output());
  EXPECT_TRUE(screen().shows(shown::kDone)) << screen().dump();
}

}  // namespace
}  // namespace decurly::e2e
