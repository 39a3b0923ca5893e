/*
 * Runs whole commands through run_decurly and checks the exit status, the files on disk and the
 * exact bytes sent to the console, colour codes included. The fixture's run() builds a new console
 * and a scripted answer source for a run, while the recording device and the scratch directory
 * last for the whole test. Console output therefore gathers until take() removes it, and recorded
 * pauses add up over several runs.
 */
#include "flow/program_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "console/answer_prompt.h"
#include "console/break_request.h"
#include "console/console.h"
#include "flow/dialogue.h"
#include "support/documents.h"
#include "support/line_rules.h"
#include "support/recording_device.h"
#include "support/scoped_directory.h"

namespace decurly {
namespace {

using testing::kBrightWhite;
using testing::kLightCyan;
using testing::kLightGrey;
using testing::kYellow;
using testing::read_file;
using testing::RecordingDevice;
using testing::ScopedDirectory;
using testing::write_file;

std::string str(std::string_view s) { return std::string(s); }

const std::string kDone = str(dialogue::kDone);
const std::string kCantFind = str(dialogue::kCantFind);

/// Answers typed in advance; shows them the way the prompt does.
class ScriptedAnswers final : public AnswerSource {
 public:
  explicit ScriptedAnswers(std::deque<std::string> answers) : answers_(std::move(answers)) {}
  std::string read_an_answer_line(Console& console, AnswerFrom from) override {
    asked_from.push_back(from);
    // The script needs an answer for every question asked: front() on an empty deque is undefined.
    std::string answer = answers_.front();
    answers_.pop_front();
    console.write_at_cursor(std::string(kQuestionMark) + answer);
    console.end_the_line();
    return answer;
  }
  std::size_t left() const { return answers_.size(); }
  std::vector<AnswerFrom> asked_from;

 private:
  std::deque<std::string> answers_;
};

class ProgramFlow : public ::testing::Test {
 protected:
  int run(const std::string& tail, std::deque<std::string> answers = {}, int width = 80) {
    Console console(
        device_, ConsoleTraits{.colour = true, .utf8 = false, .terminal = false, .width = width});
    ScriptedAnswers scripted(std::move(answers));
    int status = run_decurly(tail, console, scripted);
    // Catches a question that was expected but never asked, which the exit status alone might not
    // show.
    EXPECT_EQ(scripted.left(), 0u) << "answers left unread";
    asked_from_ = scripted.asked_from;
    return status;
  }
  std::string at(const std::string& name) { return dir_.file(name); }

  ScopedDirectory dir_;
  RecordingDevice device_;
  std::vector<AnswerFrom> asked_from_;  ///< where each answer of the last run was asked for
};

// Ends without the yellow code: the console sends a colour along with the next text in it, so a
// test adds kYellow just where yellow text follows.
std::string report_head(const std::string& infile, const std::string& outfile) {
  return "\n" + str(kBrightWhite) + str(dialogue::kTitleBanner) + "\n\n" +
         str(dialogue::kRemovingLabel) + str(kLightCyan) + infile + "\n" + str(kBrightWhite) +
         str(dialogue::kCreatingLabel) + str(kLightCyan) + outfile + "\n";
}

TEST_F(ProgramFlow, ShowsTheReportHeadAndDoneInTheirColours) {
  write_file(at("in.txt"), "{CSa\r\n");
  EXPECT_EQ(run(at("in.txt") + " " + at("out.txt")), 0);
  std::string upper_in = at("in.txt"), upper_out = at("out.txt");
  for (std::string* name : {&upper_in, &upper_out}) {
    for (char& c : *name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(device_.take(), report_head(upper_in, upper_out) + str(kLightGrey) + kDone + "\n");
  EXPECT_EQ(read_file(at("out.txt")), "a\r\n");
  EXPECT_TRUE(device_.pauses().empty());
}

TEST_F(ProgramFlow, AsksAgainUntilYesOrNoInYellow) {
  write_file(at("in.txt"), "{CSa\r\n");
  write_file(at("out.txt"), "old");
  const std::string tail = "in.txt out.txt";
  // Changes the directory for the whole process, so that the names shown are short and the same on
  // every machine.
  chdir(dir_.path().c_str());

  // Three questions for one run: "maybe" and the empty line ask again, and the small "n" counts as
  // N, leaving the old file alone.
  EXPECT_EQ(run(tail, {"maybe", "", "n"}), 0);
  const std::string question = dialogue::overwrite_question("OUT.TXT");
  EXPECT_EQ(device_.take(), report_head("IN.TXT", "OUT.TXT") + str(kYellow) + question +
                                "? maybe\n" + question + "? \n" + question + "? n\n");
  EXPECT_EQ(read_file(at("out.txt")), "old");

  EXPECT_EQ(run(tail, {"y"}), 0);
  EXPECT_EQ(device_.take(), report_head("IN.TXT", "OUT.TXT") + str(kYellow) + question + "? y\n" +
                                str(kLightGrey) + kDone + "\n");
  EXPECT_EQ(read_file(at("out.txt")), "a\r\n");

  // The batch switch replaces without a question.
  write_file(at("out.txt"), "old");
  EXPECT_EQ(run(tail + " /B"), 0);
  EXPECT_EQ(read_file(at("out.txt")), "a\r\n");
}

TEST_F(ProgramFlow, WithInfileOnStandardInputTheAnswerIsAskedOfTheTerminal) {
  write_file(at("in.txt"), "{CSa\r\n");
  write_file(at("out.txt"), "old");
  chdir(dir_.path().c_str());
  EXPECT_EQ(run("in.txt out.txt", {"n"}), 0);
  EXPECT_EQ(asked_from_, std::vector<AnswerFrom>{AnswerFrom::kStandardInput});
  EXPECT_EQ(run("- out.txt", {"x", "n"}), 0);
  EXPECT_EQ(asked_from_, std::vector<AnswerFrom>(2, AnswerFrom::kTerminal));
  EXPECT_EQ(device_.take().find("Can't find"), std::string::npos)
      << "standard input is never looked for as a file";
  EXPECT_EQ(read_file(at("out.txt")), "old");
}

TEST_F(ProgramFlow, AMissingInputBeepsOnceInYellow) {
  chdir(dir_.path().c_str());
  EXPECT_EQ(run("gone.txt out.txt"), 1);
  EXPECT_EQ(device_.take(),
            report_head("GONE.TXT", "OUT.TXT") + str(kYellow) + kCantFind + "GONE.TXT\n");
  EXPECT_EQ(device_.pauses(), std::vector<int>{8});
  EXPECT_FALSE(testing::file_is_there(at("out.txt")));
}

TEST_F(ProgramFlow, TheUsageTextComesAloneWithTwoBeeps) {
  // "a\tb" would be a valid pair of names if a tab parted words; the usage status shows that it
  // counts as one word.
  for (const char* tail : {"", "one", "a b c d", "a\tb"}) {
    EXPECT_EQ(run(tail), 2);
    EXPECT_EQ(device_.take(),
              str(kBrightWhite) + str(dialogue::kCommandIs) + "\n" + str(dialogue::kUsage) + "\n")
        << tail;
  }
  // Four tails with two beeps each give eight pauses, and the value of each is 8 as well.
  EXPECT_EQ(device_.pauses(), std::vector<int>(8, 8));
}

TEST_F(ProgramFlow, ANameThatDoesNotFitTheRestOfTheLineStartsBelowItsLabel) {
  chdir(dir_.path().c_str());
  // Width 40: a label takes 29 columns. An 11-character name ends in column
  // 40, so its wrap leaves an empty line; a 12-character one starts below its
  // label; one of 41 follows its label and wraps.
  const std::string fits(11, 'A'), below(12, 'B'), longer(41, 'C');
  write_file(at(fits), "");
  run(fits + " " + below + " /B", {}, 40);
  std::string shown = device_.take();
  EXPECT_NE(shown.find("from...: " + str(kLightCyan) + fits + "\n\n" + str(kBrightWhite) +
                       str(dialogue::kCreatingLabel) + "\n" + str(kLightCyan) + below + "\n"),
            std::string::npos)
      << shown;

  run(fits + " " + longer + " /B", {}, 40);
  shown = device_.take();
  // 41 characters would not fit on a line of 40 by themselves either, so the name is not moved
  // down: 11 fill columns 30 to 40 and the other 30 go below.
  EXPECT_NE(shown.find("file.........: " + str(kLightCyan) + std::string(11, 'C') + "\n" +
                       std::string(30, 'C') + "\n"),
            std::string::npos)
      << shown;
}

// A document of many blocks with every kind of line: CR LF, a lone CR, lone
// LFs inside lines, lines up to the limit, codes and chains everywhere, and
// a Ctrl-Z in the middle of the last line. Each line must come out as the
// literal passes make it, however the loop takes it.
TEST_F(ProgramFlow, ConvertsEveryLineAsTheLiteralPassesDo) {
  chdir(dir_.path().c_str());
  std::string document =
      testing::random_document(2024, std::size_t{3} << 20, testing::DocumentKind::kEveryKind);
  document += "the {CSlast line{{TMCS";
  // Ctrl-Z ends the document inside this line, so "{PBnever read" must not reach the Outfile.
  document += "\x1a{PBnever read\r\n";
  const std::string expected = testing::converted_by_the_rules(document);
  write_file(at("in.txt"), document);
  EXPECT_EQ(run("in.txt out.txt /B"), 0);
  const std::string written = read_file(at("out.txt"));
  // std::mismatch finds the first differing byte, so a failure prints 40 characters from there
  // instead of megabytes. It also stops where the shorter text ends, hence the check that both
  // ends were reached.
  const auto [at_written, at_expected] =
      std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_TRUE(at_written == written.end() && at_expected == expected.end())
      << "the output differs from byte " << at_written - written.begin() << " on: \""
      << written.substr(at_written - written.begin(), 40) << "\" instead of \""
      << expected.substr(at_expected - expected.begin(), 40) << "\"";
}

TEST_F(ProgramFlow, ScrnShowsTheConvertedLinesInYellowBelowTheHead) {
  chdir(dir_.path().c_str());
  // Taking "{TM" out of "{{TMCS" leaves "{CS", but that is not removed as a code again: just its
  // "{" goes and "CS" is shown. The line has no line end in the file and still gets one on the
  // screen.
  write_file(at("in.txt"), "one {CSline\r\n{{TMCS");
  EXPECT_EQ(run("in.txt scrn: /B"), 0);
  EXPECT_EQ(device_.take(), report_head("IN.TXT", "SCRN:") + str(kYellow) + "one line\nCS\n" +
                                str(kLightGrey) + kDone + "\n");
}

TEST_F(ProgramFlow, ABreakRequestedBeforeTheStartEndsTheRunSilently) {
  // Noted before run() is called, so the missing in.txt is never looked for and not even the
  // report head appears.
  note_break_request();
  EXPECT_EQ(run("in.txt out.txt"), 130);
  EXPECT_EQ(device_.take(), "");
  // The run has to use the request up; left standing, it would end the next run as well.
  EXPECT_FALSE(break_requested());
}

TEST_F(ProgramFlow, AFailureIsReportedInLightGreyAfterALineEnd) {
  chdir(dir_.path().c_str());
  write_file(at("in.txt"), "text");
  EXPECT_EQ(run("in.txt no/such/dir.txt /B"), 1);
  std::string shown = device_.take();
  // 8 is the length of "DIR.TXT\n", so the comparison starts right behind the head. The report has
  // no line end of its own; decurly_main adds it with end_an_unfinished_line.
  EXPECT_EQ(shown.substr(shown.find("DIR.TXT\n") + 8),
            "\n" + str(kLightGrey) + "Error 76 at pgm-ctr: 220");
}

}  // namespace
}  // namespace decurly
