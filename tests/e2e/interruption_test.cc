// The ways a run is cut short in a terminal: Ctrl+C at the question and
// during a conversion, the end of the input before Enter, a hang-up, and
// signals that arrive while the question holds the terminal in raw mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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
  static testing::AssertionResult is_converted(const std::filesystem::path& path) {
    const std::string expected = block_of(kConvertedLine);
    std::ifstream in(path, std::ios::binary);
    std::string got(expected.size(), '\0');
    for (int i = 0; i < kBlocks; ++i) {
      in.read(got.data(), static_cast<long>(got.size()));
      if (in.gcount() != static_cast<long>(got.size()) || got != expected) {
        return testing::AssertionFailure() << "block " << i << " of the output differs";
      }
    }
    if (in.peek() != std::char_traits<char>::eof()) {
      return testing::AssertionFailure() << "the output is longer than the conversion";
    }
    return testing::AssertionSuccess();
  }
};

TEST_F(DialogueTest, CtrlCDuringAConversionLetsItFinishAndEndsWithoutDone) {
  const std::filesystem::path input = directory_.path() / "large.txt";
  const std::filesystem::path output = directory_.path() / "out.txt";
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
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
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
  }
}

TEST_F(DialogueTest, CtrlZThatCannotStopDecurlyLeavesTheQuestionReadingKeys) {
  // decurly leads its own session here, as when tmux starts it directly, so
  // no shell can continue it and the kernel discards the stop.
  make_existing_output();
  start({"in.txt", "out.txt"});
  ASSERT_TRUE(wait_for_the_question());
  session().send_keys(key::kCtrlZ);
  // Nothing shows the stop being discarded; give decurly time to see it.
  std::this_thread::sleep_for(milliseconds(200));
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
  EXPECT_EQ(directory_.read_file("out.txt"), kConverted);
}

}  // namespace
}  // namespace decurly::e2e
