// decurly's four dialogues on a real terminal: a run that converts, the
// usage text, a missing input file, and the question before an existing
// output file is replaced, with the answers it takes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/decurly_dialogue.h"

namespace decurly::e2e {
namespace {

using std::chrono::milliseconds;

// A beep is a bell and a pause of eight ticks of 18.2 a second.
constexpr milliseconds kShortestBeep{439};

std::string joined(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

// Lines 1 to 5 of every run past the usage check, from a cursor at the top.
void expect_the_report_head(const EmulatedScreen& screen, const std::string& infile,
                            const std::string& outfile) {
  EXPECT_EQ(screen.row(1), "");
  EXPECT_EQ(screen.row(2), shown::kTitleBanner);
  EXPECT_EQ(screen.row(3), "");
  EXPECT_EQ(screen.row(4), joined(shown::kRemovingLabel, infile));
  EXPECT_EQ(screen.row(5), joined(shown::kCreatingLabel, outfile));
  const int label = static_cast<int>(shown::kRemovingLabel.size());
  EXPECT_TRUE(cells_have_colour(screen, {2, 1}, static_cast<int>(shown::kTitleBanner.size()),
                                palette::kBrightWhite));
  EXPECT_TRUE(cells_have_colour(screen, {4, 1}, label, palette::kBrightWhite));
  // Columns start at 1, so the file name begins one cell after the label's last one.
  EXPECT_TRUE(cells_have_colour(screen, {4, label + 1}, static_cast<int>(infile.size()),
                                palette::kLightCyan));
  EXPECT_TRUE(cells_have_colour(screen, {5, 1}, label, palette::kBrightWhite));
  EXPECT_TRUE(cells_have_colour(screen, {5, label + 1}, static_cast<int>(outfile.size()),
                                palette::kLightCyan));
}

void expect_done_on_line(const EmulatedScreen& screen, int line) {
  EXPECT_EQ(screen.find(shown::kDone), (Position{line, 1})) << screen.dump();
  EXPECT_TRUE(cells_have_colour(screen, {line, 1}, static_cast<int>(shown::kDone.size()),
                                palette::kLightGrey));
  // Any output after the closing message fails the test as well.
  for (int below = line + 1; below <= screen.lines(); ++below) EXPECT_EQ(screen.row(below), "");
}

TEST_F(DialogueTest, ANewOutputOrTheBatchSwitchConvertsWithoutAQuestion) {
  struct Case {
    std::vector<std::string> arguments;
    bool output_exists;
  };
  const Case kCases[] = {
      {{"in.txt", "out.txt"}, false},
      {{"in.txt", "out.txt", "/b"}, true},
      {{"in.txt", "out.txt", "/B"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // The rounds share one scratch directory. Without this, a case that expects no output file
    // could meet the one an earlier round made, and decurly would ask its question.
    std::filesystem::remove(directory_.file("out.txt"));
    if (c.output_exists) make_existing_output();
    start(c.arguments);
    // The end is awaited before anything is read, so that the screen and the files are in their
    // final state.
    expect_end(ChildEnd::exited_with(0));
    // The arguments are in lower case, but the report shows both names in capitals.
    expect_the_report_head(screen(), "IN.TXT", "OUT.TXT");
    expect_done_on_line(screen(), 6);
    EXPECT_EQ(screen().bell_count(), 0);
    EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
    EXPECT_EQ(testing::read_file(directory_.file("in.txt")), kDocument);
  }
}

TEST_F(DialogueTest, AWrongCommandShowsTwoUsageLinesAndBeepsTwice) {
  const std::vector<std::string> kArguments[] = {
      {}, {"in.txt"}, {"in.txt", "out.txt", "/B", "more"}};
  for (const std::vector<std::string>& arguments : kArguments) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    // Taken before the start, so the measured time includes the launch and cannot come out shorter
    // than the beeps themselves.
    const auto started = std::chrono::steady_clock::now();
    start(arguments);
    expect_end(ChildEnd::exited_with(2));
    const auto took = std::chrono::steady_clock::now() - started;

    // No banner and no empty line first.
    EXPECT_EQ(screen().row(1), shown::kCommandIs.substr(0, shown::kCommandIs.size() - 1));
    EXPECT_EQ(screen().find(shown::kCommandIs), (Position{1, 1}));
    EXPECT_EQ(screen().row(2), shown::kUsage);
    for (int line = 3; line <= screen().lines(); ++line) EXPECT_EQ(screen().row(line), "");
    // The whole length is checked here, including the trailing blank that row() leaves out of the
    // text compared above.
    EXPECT_TRUE(cells_have_colour(screen(), {1, 1}, static_cast<int>(shown::kCommandIs.size()),
                                  palette::kBrightWhite));
    EXPECT_TRUE(cells_have_colour(screen(), {2, 1}, static_cast<int>(shown::kUsage.size()),
                                  palette::kBrightWhite));
    EXPECT_EQ(screen().bell_count(), 2);
    // Eight ticks last 8 / 18.2 s, about 439.56 ms, cut to 439, so two beeps need at least 878 ms.
    // There is no upper bound, since a busy machine may take longer.
    EXPECT_GE(took, 2 * kShortestBeep) << "each beep pauses before the next";
    EXPECT_FALSE(state_of("out.txt").exists);
  }
}

TEST_F(DialogueTest, AMissingInputIsNamedInYellowWithOneBeepAndNothingIsTouched) {
  for (const bool output_exists : {false, true}) {
    SCOPED_TRACE(output_exists ? "output exists" : "no output");
    // A default FileState equals what state_of returns for a missing file, so one comparison below
    // serves both rounds.
    const FileState output_before = output_exists ? make_existing_output() : FileState{};
    start({"missing.txt", "out.txt"});
    expect_end(ChildEnd::exited_with(1));

    expect_the_report_head(screen(), "MISSING.TXT", "OUT.TXT");
    const std::string message = joined(shown::kCantFind, "MISSING.TXT");
    EXPECT_EQ(screen().row(6), message);
    EXPECT_TRUE(
        cells_have_colour(screen(), {6, 1}, static_cast<int>(message.size()), palette::kYellow));
    EXPECT_EQ(screen().row(7), "");
    // Even with an output file in place the question must not come: the missing input ends the run
    // first.
    EXPECT_FALSE(screen().shows("(Y/n)"));
    EXPECT_EQ(screen().bell_count(), 1);
    // Compares the modification time too, so writing the same bytes again would also fail.
    EXPECT_EQ(state_of("out.txt"), output_before);
    EXPECT_FALSE(state_of("missing.txt").exists);
  }
}

// kEnds means that decurly stops after the answer and leaves the output alone, still with exit
// status 0.
enum class Outcome { kConverts, kEnds };

TEST_F(DialogueTest, AnExistingOutputIsReplacedAfterYesAndKeptAfterNo) {
  struct Case {
    std::string typed;
    Outcome outcome;
  };
  // Leading spaces and tabs are skipped. An unquoted answer ends at the first comma, so "  n,y" is
  // a no; a quoted one ends at its closing quote, whatever follows, or at the end of the line when
  // that quote is missing.
  const Case kCases[] = {
      {"Y", Outcome::kConverts},
      {"y", Outcome::kConverts},
      {"\"y\"", Outcome::kConverts},
      {"\"y", Outcome::kConverts},
      {"y,", Outcome::kConverts},
      {"y, whatever follows", Outcome::kConverts},
      {"   y", Outcome::kConverts},
      {" \t y", Outcome::kConverts},
      {"N", Outcome::kEnds},
      {"n", Outcome::kEnds},
      {"\"n\" and more", Outcome::kEnds},
      {"  n,y", Outcome::kEnds},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    // Written anew in each round, because a yes in the round before has replaced it.
    const FileState output_before = make_existing_output();
    start({"in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    EXPECT_TRUE(screen().cursor_visible());
    EXPECT_EQ(answer_start_, (Position{6, static_cast<int>(question_for("OUT.TXT").size()) + 1}));
    session().send_keys(c.typed);
    session().send_keys(key::kEnter);
    expect_end(ChildEnd::exited_with(0));

    expect_the_report_head(screen(), "IN.TXT", "OUT.TXT");
    // The question and the typed answer, both in yellow; a tab shows as its glyph.
    std::string echo = c.typed;
    // The search can resume at the same place after a replacement, because the glyph's bytes
    // contain no tab.
    for (auto at = echo.find('\t'); at != std::string::npos; at = echo.find('\t', at)) {
      echo.replace(at, 1, shown::kTabGlyph);
    }
    EXPECT_EQ(screen().row(6), question_for("OUT.TXT") + echo);
    // Counts the typed bytes, not those of the echo, as each typed byte takes one cell: " \t y" is
    // 4 bytes and 4 cells, but its echo is 6 bytes long.
    EXPECT_TRUE(cells_have_colour(screen(), {6, 1},
                                  static_cast<int>(question_for("OUT.TXT").size() + c.typed.size()),
                                  palette::kYellow));
    EXPECT_EQ(screen().bell_count(), 0);
    EXPECT_EQ(testing::read_file(directory_.file("in.txt")), kDocument);
    if (c.outcome == Outcome::kConverts) {
      expect_done_on_line(screen(), 7);
      EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
    } else {
      for (int line = 7; line <= screen().lines(); ++line) EXPECT_EQ(screen().row(line), "");
      EXPECT_EQ(state_of("out.txt"), output_before);
    }
  }
}

TEST_F(DialogueTest, AnyOtherAnswerAsksAgainOnTheNextLine) {
  struct Case {
    std::string typed;
    int lines_taken;  // by the question and the answer at 80 columns
  };
  // Near misses of a valid answer: a blank after the letter is not dropped, the letter may not be
  // doubled, and "" in quotes is an empty answer even with a y behind it. The last case types 60
  // letters after a question of more than 20 cells, so it passes column 80 and takes a second
  // line.
  const Case kCases[] = {
      {"", 1},
      {"yes", 1},
      {"y ", 1},
      {"Yy", 1},
      {"x", 1},
      {"\"\"y", 1},
      // Long enough to wrap: the question comes again below its last line.
      {std::string(60, 'q'), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    const FileState output_before = make_existing_output();
    start({"in.txt", "out.txt"});
    ASSERT_TRUE(wait_for_the_question());
    session().send_keys(c.typed);
    // Checks the echo while the answer is still being edited, before Enter moves the cursor away.
    ASSERT_TRUE(wait_for_the_echo(c.typed));
    session().send_keys(key::kEnter);
    // The first question stays on the screen, so waiting for one showing could succeed before
    // decurly has asked again; two showings prove the repeat.
    ASSERT_TRUE(wait_for_the_question(2));

    const int again = 6 + c.lines_taken;
    // Read cell by cell instead of with row(), because the wrapped answer runs on into the next
    // line.
    EXPECT_EQ(cells_from(screen(), {6, 1},
                         static_cast<int>(question_for("OUT.TXT").size() + c.typed.size())),
              question_for("OUT.TXT") + c.typed);
    EXPECT_EQ(screen().find(question_for("OUT.TXT")), (Position{6, 1}));
    // The question ends in a blank that row() drops, so the expected text is one character
    // shorter.
    EXPECT_EQ(screen().row(again),
              question_for("OUT.TXT").substr(0, question_for("OUT.TXT").size() - 1));
    // The second wait has moved answer_start_ to the repeated question.
    EXPECT_EQ(answer_start_,
              (Position{again, static_cast<int>(question_for("OUT.TXT").size()) + 1}));
    EXPECT_TRUE(cells_have_colour(
        screen(), {again, 1}, static_cast<int>(question_for("OUT.TXT").size()), palette::kYellow));

    // Ends the run, and shows that the repeated question takes an answer just as the first one
    // does.
    session().send_keys("n");
    session().send_keys(key::kEnter);
    expect_end(ChildEnd::exited_with(0));
    EXPECT_EQ(state_of("out.txt"), output_before);
  }
}

TEST_F(DialogueTest, TheShellPromptAfterARunStartsAtTheLeftInTheTerminalsOwnColours) {
  struct Case {
    std::vector<std::string> arguments;
    std::string answer;  // typed at the question, if there is one
    std::string status_shown;
  };
  const Case kCases[] = {
      {{"in.txt", "new.txt"}, "", "[0]"},
      {{"in.txt"}, "", "[2]"},
      {{"missing.txt", "new.txt"}, "", "[1]"},
      {{"in.txt", "out.txt"}, "n", "[0]"},
      // The failure report ends without a line end of its own.
      {{"in.txt", "no-such-directory/out.txt"}, "", "[1]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    make_existing_output();
    // The shell gets the binary as $0 and its arguments as "$@". The printf plays the part of the
    // next prompt: it starts wherever decurly left the cursor, in whatever colour is still set,
    // and shows decurly's exit status in brackets.
    std::vector<std::string> command = {"sh", "-c", "\"$0\" \"$@\"; printf '[%s]' \"$?\"",
                                        DECURLY_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    start_command(command);
    if (!c.answer.empty()) {
      ASSERT_TRUE(wait_for_the_question());
      session().send_keys(c.answer);
      session().send_keys(key::kEnter);
    }
    // This 0 is the status of the shell, which ends with the printf; decurly's own status is the
    // one in brackets.
    expect_end(ChildEnd::exited_with(0));
    const std::optional<Position> status = screen().find(c.status_shown);
    ASSERT_TRUE(status) << screen().dump();
    EXPECT_EQ(status->column, 1) << screen().dump();
    EXPECT_EQ(screen().cell(status->line, 1).foreground, palette::kDefault);
    // The row above must hold decurly's last text, so a line end too many fails here, while one
    // too few fails the column check.
    EXPECT_NE(screen().row(status->line - 1), "") << "no empty line before the shell's prompt";
  }
}

}  // namespace
}  // namespace decurly::e2e
