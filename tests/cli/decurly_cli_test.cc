// The real decurly binary run with pipes for its standard streams, as a
// script would run it: exit statuses, files and the dialogue as bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "console/answer_prompt.h"
#include "core/version.h"
#include "flow/dialogue.h"
#include "support/run_program.h"
#include "support/scoped_directory.h"

namespace decurly::testing {
namespace {

const std::string kDecurly = DECURLY_BINARY;
// The line end of the dialogue comes from the build and is kept apart from the CR LF that ends the
// lines of a converted file.
const std::string kNewLine = DECURLY_CONSOLE_LINE_END;
const std::string kDone(dialogue::kDone);
const std::string kCantFind(dialogue::kCantFind);

// A small document and what decurly makes of it.
const std::string kDocument = "Hello {CSworld\r\n{{CSTM\r\n{{TMCS\r\n{FNArial}\na{b";
// Passes run in vocabulary order, CS as pass 1 and TM as pass 8. In "{{CSTM" pass 1 leaves "{TM",
// which pass 8 removes, so the line becomes empty. In "{{TMCS" pass 8 leaves "{CS" too late for
// pass 1, and only the "{" still goes, which leaves "CS". The single LF does not end a line and is
// kept, "a{b" loses its "{", and the last line gains the CR LF it lacked.
const std::string kConverted = "Hello world\r\n\r\nCS\r\nArial}\nab\r\n";

std::string lines(std::initializer_list<std::string> texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + kNewLine;
  return joined;
}

// The names must be given as the dialogue shows them, file names in capitals. Tests compare the
// whole of standard error with this head plus what follows, so an unexpected question or message
// fails them as well.
std::string report_head(const std::string& infile, const std::string& outfile) {
  return kNewLine + std::string(dialogue::kTitleBanner) + kNewLine + kNewLine +
         std::string(dialogue::kRemovingLabel) + infile + kNewLine +
         std::string(dialogue::kCreatingLabel) + outfile + kNewLine;
}

// GoogleTest builds a new fixture for each test, so tests share no files. Rounds of a loop inside
// one test do share them, which is why several loops remove or rewrite out.txt first.
class DecurlyCli : public ::testing::Test {
 protected:
  // Hands the words over without a shell, so blanks, "?" and quotes reach decurly as written and
  // "in.txt  out.txt" stays a single argument.
  ProgramResult decurly(std::vector<std::string> arguments, std::string standard_input = "") {
    arguments.insert(arguments.begin(), kDecurly);
    ProgramRun run;
    run.arguments = arguments;
    run.working_directory = dir_.path();
    run.standard_input = standard_input;
    return run_program(run);
  }
  /// Runs `arguments` (decurly's own, or a shell line for redirections, in
  /// which "$0" is decurly) in the scratch directory.
  ProgramResult shell(const std::string& line, std::string standard_input = "",
                      bool without_a_terminal = false) {
    ProgramRun run;
    // The word after the line becomes the shell's $0, so the path of the binary needs no quoting
    // inside the line. Lines start it with exec, which replaces the shell, so the exit status is
    // decurly's own.
    run.arguments = {"/bin/sh", "-c", line, kDecurly};
    run.working_directory = dir_.path();
    run.standard_input = standard_input;
    run.without_a_terminal = without_a_terminal;
    return run_program(run);
  }
  std::string at(const std::string& name) const { return dir_.file(name); }

  ScopedDirectory dir_;
};

TEST_F(DecurlyCli, ConvertsAFileAndSaysDone) {
  write_file(at("in.txt"), kDocument);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"in.txt", "out.txt"}, {"in.txt", "out.txt", "/b"}}) {
    // The first tail has no /B, so an Outfile already there would bring up the question. For the
    // second tail, removing the file proves that this run wrote it.
    unlink(at("out.txt").c_str());
    ProgramResult result = decurly(arguments);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_head("IN.TXT", "OUT.TXT") + lines({kDone}));
    EXPECT_EQ(read_file(at("out.txt")), kConverted);
    EXPECT_EQ(result.standard_output, "");
  }
}

TEST_F(DecurlyCli, AWrongCommandTailShowsTheUsage) {
  const std::vector<std::string> tails[] = {{}, {"in.txt"}, {"a", "b", "c", "d"}};
  for (const std::vector<std::string>& arguments : tails) {
    ProgramResult result = decurly(arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              lines({std::string(dialogue::kCommandIs), std::string(dialogue::kUsage)}));
  }
}

TEST_F(DecurlyCli, HelpAndVersionAsTheOnlyWordGoToStandardOutput) {
  for (const char* word : {"--help", "-h", "--version"}) {
    ProgramResult result = decurly({word});
    EXPECT_EQ(result.exit_status, 0) << word;
    EXPECT_EQ(result.standard_error, "") << word << ": no banner, no beep";
    const std::string& text = result.standard_output;
    ASSERT_FALSE(text.empty()) << word;
    EXPECT_EQ(text.back(), '\n') << word;
    // Made a std::string so that the texts are compared and not the two pointers.
    if (word == std::string("--version")) {
      EXPECT_EQ(text.substr(0, text.find('\n')), "decurly " + std::string(kVersion));
      EXPECT_NE(text.find("MIT License"), std::string::npos);
    } else {
      EXPECT_EQ(text, decurly({"--help"}).standard_output) << word;
      for (const char* part : {"Usage: decurly Infile Outfile [/B]",
                               "NULL:", "COM4:", "Exit status", "See decurly(1)."}) {
        EXPECT_NE(text.find(part), std::string::npos) << word << " lacks " << part;
      }
    }
  }
  // Writes to /dev/full fail for lack of space, so the help text is lost and the status has to say
  // so.
  EXPECT_EQ(shell("exec \"$0\" --help > /dev/full").exit_status, 1)
      << "a help that cannot be written is no success";
}

TEST_F(DecurlyCli, HelpAndVersionWithOtherWordsAreNames) {
  ProgramResult usage = decurly({"--help", "a", "b", "c"});
  EXPECT_EQ(usage.exit_status, 2);
  EXPECT_EQ(usage.standard_output, "");
  // Two words make a complete command, so --version is taken as the name of Infile. There is no
  // such file, and the report shows the name in capitals.
  ProgramResult missing = decurly({"--version", "out.txt"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.standard_error.find(kCantFind + "--VERSION"), std::string::npos);
}

TEST_F(DecurlyCli, ABatchSwitchAsFirstOrSecondWordIsTheUsageAndTouchesNothing) {
  write_file(at("in.txt"), kDocument);
  write_file(at("out.txt"), "old");
  // Taken as a file name, /B would lie in the root directory. The machine may already have such a
  // file, so its presence is compared before and after the runs.
  const bool root_had_b = file_is_there("/B");
  const std::vector<std::string> tails[] = {
      {"in.txt", "/B", "out.txt"}, {"/b", "in.txt", "out.txt"}, {"in.txt", "/b"},
      {"/B", "out.txt"},           {"in.txt", "/B "},
  };
  for (const std::vector<std::string>& arguments : tails) {
    // A yes stands ready on standard input: if one of these tails did get as far as the question,
    // out.txt would be overwritten and the check after the loop would notice.
    ProgramResult result = decurly(arguments, "y\n");
    EXPECT_EQ(result.exit_status, 2) << arguments[1];
    EXPECT_EQ(result.standard_error,
              lines({std::string(dialogue::kCommandIs), std::string(dialogue::kUsage)}));
  }
  EXPECT_EQ(read_file(at("out.txt")), "old");
  EXPECT_FALSE(file_is_there(at("/B")) || file_is_there(at("/b")));
  EXPECT_EQ(file_is_there("/B"), root_had_b);
}

TEST_F(DecurlyCli, AMissingInputIsReportedAndNothingIsCreatedOrTouched) {
  write_file(at("kept.txt"), "old");
  for (const char* outfile : {"new.txt", "kept.txt"}) {
    ProgramResult result = decurly({"missing.txt", outfile});
    EXPECT_EQ(result.exit_status, 1);
    std::string upper = outfile == std::string("new.txt") ? "NEW.TXT" : "KEPT.TXT";
    // For kept.txt, too, the report holds no overwrite question: a missing Infile ends the run
    // before an existing Outfile is asked about.
    EXPECT_EQ(result.standard_error,
              report_head("MISSING.TXT", upper) + lines({kCantFind + "MISSING.TXT"}));
  }
  EXPECT_FALSE(file_is_there(at("new.txt")));
  EXPECT_EQ(read_file(at("kept.txt")), "old");
}

TEST_F(DecurlyCli, AnExistingOutputIsReplacedOnlyAfterYes) {
  const std::string question = dialogue::overwrite_question("OUT.TXT") + std::string(kQuestionMark);
  struct Case {
    std::string answers;
    int exit_status;
    int questions;
    bool converted;
  };
  // Only the first word counts, without its quotes and in either case, so "  \"y\", thanks" is a
  // yes. "yes" and an empty line are no answers and bring the question again, which makes three
  // questions before "Y". A no is a normal end with status 0. Input that ends without an answer
  // gives status 1: at once for "", after a second question for "maybe".
  const Case cases[] = {
      {"n\n", 0, 1, false},       {"y\n", 0, 1, true},
      {"yes\n\nY\n", 0, 3, true}, {"  \"y\", thanks\n", 0, 1, true},
      {"", 1, 1, false},          {"maybe\n", 1, 2, false},
  };
  write_file(at("in.txt"), kDocument);
  for (const Case& c : cases) {
    // An earlier case may have converted the file, so each one starts from "old" again.
    write_file(at("out.txt"), "old");
    ProgramResult result = decurly({"in.txt", "out.txt"}, c.answers);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.answers;
    EXPECT_EQ(read_file(at("out.txt")), c.converted ? kConverted : "old") << c.answers;
    std::string dialogue = result.standard_error;
    int asked = 0;
    // The search resumes one character after each hit, so the same question is not counted twice;
    // npos ends the loop.
    for (std::size_t at = 0; (at = dialogue.find(question, at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, c.questions) << c.answers;
    EXPECT_EQ(dialogue.find(kDone) != std::string::npos, c.converted) << c.answers;
  }
}

TEST_F(DecurlyCli, AFailureShowsItsNumberAndPlaceAndKeepsTheInput) {
  write_file(at("in.txt"), kDocument);
  mkdir(at("folder").c_str(), 0755);
  // A hard and a symbolic link give in.txt two more names. Opening either one for output would
  // empty the input, so comparing names is not enough and the files themselves have to be
  // recognised as one.
  link(at("in.txt").c_str(), at("hard.txt").c_str());
  symlink("in.txt", at("soft.txt").c_str());
  struct Case {
    std::vector<std::string> arguments;
    std::string report;
  };
  // The number after pgm-ctr tells the step that failed: 110 for Infile, 210 when both names are
  // the same file, 220 for opening Outfile and 240 for /dev/full, which opens but takes no data.
  // "i?.txt" is refused although it would match in.txt, so wildcards are not expanded.
  const Case cases[] = {
      {{"in.txt", "nowhere/out.txt", "/B"}, "Error 76 at pgm-ctr: 220"},
      {{"in.txt", "folder", "/B"}, "Error 75 at pgm-ctr: 220"},
      {{"in.txt", "/dev/full", "/B"}, "Error 61 at pgm-ctr: 240"},
      {{"i?.txt", "out.txt", "/B"}, "Error 64 at pgm-ctr: 110"},
      {{"in.txt  out.txt"}, "Error 64 at pgm-ctr: 220"},
      {{"in.txt", "in.txt", "/B"}, "Error 70 at pgm-ctr: 210"},
      {{"in.txt", "hard.txt", "/B"}, "Error 70 at pgm-ctr: 210"},
      {{"in.txt", "soft.txt", "/B"}, "Error 70 at pgm-ctr: 210"},
      {{"in.txt", "COM1:", "/B"}, "Error 244 at pgm-ctr: 220"},
  };
  for (const Case& c : cases) {
    ProgramResult result = decurly(c.arguments);
    EXPECT_EQ(result.exit_status, 1) << c.arguments[0] << ' ' << c.arguments[1];
    std::string shown = result.standard_error;
    // Takes the text from the last line that starts with "Error" to the end, without the line end
    // before it. Comparing it whole also proves that nothing is printed after the report.
    EXPECT_EQ(shown.substr(shown.rfind(kNewLine + "Error") + kNewLine.size()), c.report + kNewLine)
        << c.arguments[0] << ' ' << c.arguments[1];
    EXPECT_EQ(shown.find(kDone), std::string::npos);
    EXPECT_EQ(read_file(at("in.txt")), kDocument);
  }
  EXPECT_FALSE(file_is_there(at("out.txt")));
}

TEST_F(DecurlyCli, ALineOverTheLimitFailsAfterTheEarlierLinesAreWritten) {
  // The limit counts the characters without CR LF: the line of 32750 passes and the one of 32751
  // fails. The expected output therefore ends after the third line, with no part of the fourth and
  // no "last".
  write_file(at("in.txt"), "{CSfirst\r\nsecond\r\n" + std::string(32750, 'x') + "\r\n" +
                               std::string(32751, 'y') + "\r\nlast\r\n");
  ProgramResult result = decurly({"in.txt", "out.txt", "/B"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.standard_error.find(kNewLine + "Error 15 at pgm-ctr: 130"), std::string::npos);
  EXPECT_EQ(read_file(at("out.txt")), "first\r\nsecond\r\n" + std::string(32750, 'x') + "\r\n");
}

TEST_F(DecurlyCli, ConsSendsTheLinesToStandardOutput) {
  write_file(at("in.txt"), kDocument);
  // The document goes to standard output and the dialogue to standard error, so the converted
  // bytes can be compared without any dialogue among them.
  ProgramResult result = decurly({"in.txt", "cons:", "/B"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, kConverted);
  EXPECT_EQ(result.standard_error, report_head("IN.TXT", "CONS:") + lines({kDone}));
}

TEST_F(DecurlyCli, ADashIsStandardInputAsInfileAndStandardOutputAsOutfile) {
  write_file(at("in.txt"), kDocument);
  // A decoy: a run that took "-" for a file name would read this text or ask whether to replace
  // it.
  write_file(at("-"), "a file named -, reached only as ./-");
  const std::string kStandardInput = "(standard input)";
  const std::string kStandardOutput = "(standard output)";

  ProgramResult piped_in = decurly({"-", "out.txt"}, kDocument);
  EXPECT_EQ(piped_in.exit_status, 0);
  EXPECT_EQ(read_file(at("out.txt")), kConverted);
  EXPECT_EQ(piped_in.standard_error, report_head(kStandardInput, "OUT.TXT") + lines({kDone}));

  ProgramResult piped_out = decurly({"in.txt", "-"});
  EXPECT_EQ(piped_out.exit_status, 0);
  EXPECT_EQ(piped_out.standard_output, kConverted);
  EXPECT_EQ(piped_out.standard_error, report_head("IN.TXT", kStandardOutput) + lines({kDone}))
      << "no question: the file named - is not Outfile";

  ProgramResult filter = shell("exec \"$0\" - - /B < in.txt");
  EXPECT_EQ(filter.exit_status, 0);
  EXPECT_EQ(filter.standard_output, kConverted);

  // out.txt is left from the first run, so /B is needed here to avoid the question.
  ProgramResult named_dash = decurly({"./-", "out.txt", "/B"});
  EXPECT_EQ(named_dash.exit_status, 0);
  // The decoy has no line end of its own; the converted copy gains CR LF and the decoy itself
  // stays as it was.
  EXPECT_EQ(read_file(at("out.txt")), "a file named -, reached only as ./-\r\n");
  EXPECT_EQ(read_file(at("-")), "a file named -, reached only as ./-");
}

TEST_F(DecurlyCli, StandardInputKeepsTheLineLimitAndTheFailureReports) {
  const std::string long_line = "{CSfirst\r\n" + std::string(32751, 'y') + "\r\nlast\r\n";
  ProgramResult too_long = decurly({"-", "out.txt", "/B"}, long_line);
  EXPECT_EQ(too_long.exit_status, 1);
  EXPECT_NE(too_long.standard_error.find(kNewLine + "Error 15 at pgm-ctr: 130"), std::string::npos);
  EXPECT_EQ(read_file(at("out.txt")), "first\r\n");

  write_file(at("in.txt"), kDocument);
  // Infile has no name here, so only the open standard input can show that it is the same file as
  // in.txt. Without that check, opening Outfile would empty the document before it was read.
  ProgramResult onto_itself = shell("exec \"$0\" - in.txt /B < in.txt");
  EXPECT_NE(onto_itself.standard_error.find("Error 70 at pgm-ctr: 210"), std::string::npos);
  EXPECT_EQ(read_file(at("in.txt")), kDocument);

  // The shell can open a directory for reading, but reads from it fail, so the run must end in an
  // error and not pass for an empty document.
  ProgramResult a_directory = shell("exec \"$0\" - out.txt /B < .");
  EXPECT_NE(a_directory.standard_error.find("Error 75 at pgm-ctr: 110"), std::string::npos);

  // A closed standard stream is no empty document, nor a place to put one.
  write_file(at("out.txt"), "old");
  ProgramResult closed_input = shell("exec \"$0\" - out.txt /B <&-");
  EXPECT_EQ(closed_input.exit_status, 1);
  EXPECT_NE(closed_input.standard_error.find("Error 51 at pgm-ctr: 110"), std::string::npos);
  EXPECT_EQ(read_file(at("out.txt")), "old");
  ProgramResult closed_output = shell("exec \"$0\" in.txt - >&-");
  EXPECT_EQ(closed_output.exit_status, 1);
  EXPECT_NE(closed_output.standard_error.find("Error 51 at pgm-ctr: 220"), std::string::npos);
}

TEST_F(DecurlyCli, WithTheDocumentOnStandardInputAndNoTerminalNoAnswerCanCome) {
  write_file(at("out.txt"), "old");
  // Standard input carries the document, so an answer cannot be taken from there, and without a
  // terminal there is nowhere else to ask. The question is still shown, followed by a line end,
  // and the old file is kept.
  ProgramResult asked = shell("exec \"$0\" - out.txt", kDocument, /*without_a_terminal=*/true);
  EXPECT_EQ(asked.exit_status, 1);
  EXPECT_EQ(read_file(at("out.txt")), "old");
  EXPECT_EQ(asked.standard_error, report_head("(standard input)", "OUT.TXT") +
                                      dialogue::overwrite_question("OUT.TXT") +
                                      std::string(kQuestionMark) + kNewLine);

  ProgramResult batch = shell("exec \"$0\" - out.txt /B", kDocument, /*without_a_terminal=*/true);
  EXPECT_EQ(batch.exit_status, 0);
  EXPECT_EQ(read_file(at("out.txt")), kConverted);
}

// A document large enough that a signal reliably arrives mid-conversion.
std::string write_large_document(const std::string& path) {
  // The line has 66 bytes and loses 10: three codes with their "{", and the "{" before "brace",
  // whose small letters are no code. With 16384 * 300 = 4,915,200 lines the document has
  // 324,403,200 bytes and its conversion, at 56 a line, 275,251,200.
  std::string line = "Some {CStext with {C1codes{BD and a {brace} or two, for a while.\r\n";
  std::string chunk;
  for (int i = 0; i < 16384; ++i) chunk += line;
  FILE* out = fopen(path.c_str(), "wb");
  for (int i = 0; i < 300; ++i) fwrite(chunk.data(), 1, chunk.size(), out);
  fclose(out);
  return "Some text with codes and a brace} or two, for a while.\r\n";
}

// A file that does not exist yet counts as empty, so callers can watch for Outfile before it has
// been created.
off_t size_of(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

// Converts the large document with /B and sends `signal_number` as soon as
// Outfile has its first bytes; `starter`, when given, runs decurly
// ("nohup", or a shell line that exec's "$0" "$@").
ProgramResult convert_and_signal(const std::string& directory, int signal_number,
                                 std::vector<std::string> starter = {},
                                 bool* sent_while_converting = nullptr) {
  ProgramRun run;
  // The starter's words come first. After "sh -c line" the next word becomes $0, here decurly, and
  // the rest become "$@"; after nohup they are the command to run. Both replace themselves with
  // decurly, which keeps the process number, so the signal reaches it directly.
  run.arguments = std::move(starter);
  for (const std::string& argument :
       {kDecurly, std::string("in.txt"), std::string("out.txt"), std::string("/B")}) {
    run.arguments.push_back(argument);
  }
  run.working_directory = directory;
  // Without this flag the signal would go out again at each later call of while_running.
  bool sent = false;
  std::string out = directory + "/out.txt";
  run.while_running = [&](int pid) {
    if (!sent && size_of(out) > 0) {
      kill(pid, signal_number);
      // A full conversion is 56/66 of the input, well over half of it, so a size below half right
      // after the signal proves that lines were still to come.
      sent = true;
      // Outfile not complete yet: the signal came during the conversion.
      if (sent_while_converting != nullptr)
        *sent_while_converting = size_of(out) < size_of(directory + "/in.txt") / 2;
    }
  };
  return run_program(run);
}

// The large document is written once for all three signals. SIGTERM and
// SIGHUP stop the conversion at a line boundary with the lines so far
// written; Ctrl+C lets it finish and ends the run without " Done ".
TEST_F(DecurlyCli, ASignalDuringTheConversionEndsTheRunAsItsOwn) {
  const std::string converted_line = write_large_document(at("in.txt"));
  struct Case {
    int signal_number;
    bool finishes;  ///< the whole file is converted first
  };
  for (const Case& c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, true}}) {
    SCOPED_TRACE(strsignal(c.signal_number));
    // With an old Outfile in place its size would be above zero from the start, and the signal
    // would go out before this round's conversion had begun.
    unlink(at("out.txt").c_str());
    ProgramResult result = convert_and_signal(dir_.path(), c.signal_number);
    // Killed by the signal, once the lines so far are written: a shell's $?
    // is 128 + the signal, and a loop or make stops.
    EXPECT_EQ(result.signal, c.signal_number);
    EXPECT_EQ(result.standard_error.find(kDone), std::string::npos);
    if (c.finishes) {
      // Ctrl+C leaves the head alone on standard error, without an error report, though the whole
      // document has been converted.
      EXPECT_EQ(result.standard_error, report_head("IN.TXT", "OUT.TXT"));
      EXPECT_EQ(size_of(at("out.txt")), static_cast<off_t>(converted_line.size()) * 16384 * 300);
      continue;
    }
    std::string written = read_file(at("out.txt"));
    ASSERT_GT(written.size(), 0u);
    // A run that ignored the signal and finished would leave 275,251,200 bytes, far above half of
    // the input.
    EXPECT_LT(written.size(), size_of(at("in.txt")) / 2);
    // The converted lines are all alike, 56 bytes each. A whole multiple of that length which also
    // ends in a full line shows that no line was cut.
    EXPECT_EQ(written.size() % converted_line.size(), 0u);
    EXPECT_EQ(written.substr(written.size() - converted_line.size()), converted_line);
  }
}

// A signal that the caller ignored (nohup, trap '') stays ignored: the
// conversion, on several threads here, goes on to " Done ".
TEST_F(DecurlyCli, AnIgnoredSignalDuringTheConversionChangesNothing) {
  const std::string converted_line = write_large_document(at("in.txt"));
  struct Case {
    int signal_number;
    std::vector<std::string> starter;
  };
  // A shell's trap '' sets the signal to be ignored, and an ignored signal stays ignored across
  // exec, so decurly starts out that way. nohup does the same for SIGHUP.
  const Case cases[] = {
      {SIGHUP, {"/usr/bin/nohup"}},
      {SIGHUP, {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""}},
      {SIGTERM, {"/bin/sh", "-c", "trap '' TERM; exec \"$0\" \"$@\""}},
      {SIGINT, {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""}},
      {SIGQUIT, {"/bin/sh", "-c", "trap '' QUIT; exec \"$0\" \"$@\""}},
      {SIGTSTP, {"/bin/sh", "-c", "trap '' TSTP; exec \"$0\" \"$@\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.starter.front() + " " + strsignal(c.signal_number));
    unlink(at("out.txt").c_str());
    bool sent_while_converting = false;
    const ProgramResult result =
        convert_and_signal(dir_.path(), c.signal_number, c.starter, &sent_while_converting);
    // A signal that arrived after the last line would change nothing in any case, and the checks
    // below would then pass without testing anything.
    EXPECT_TRUE(sent_while_converting) << "the conversion was over before the signal";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    // The comparison is exact for nohup too, which adds no message of its own when its streams are
    // not terminals.
    EXPECT_EQ(result.standard_error, report_head("IN.TXT", "OUT.TXT") + lines({" Done "}));
    EXPECT_EQ(size_of(at("out.txt")), static_cast<off_t>(converted_line.size()) * 16384 * 300);
  }
}

TEST_F(DecurlyCli, TermStopsAConversionFromAPipeWithTheLinesSoFarWritten) {
  const std::string line = "Some {CStext, piped in.\r\n";
  const std::string converted_line = "Some text, piped in.\r\n";
  std::string document;
  while (document.size() < 256 * 1024) document += line;
  // The test holds the FIFO open at both ends, so the input never ends:
  // decurly converts what came and waits for more until the signal.
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  // Opened for both reading and writing, the FIFO does not wait here for another process.
  // Non-blocking writes return when it is full, which lets the writer look at stop again.
  const int fifo = open(at("pipe").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  std::atomic<bool> stop{false};
  // run_program returns only once decurly has ended, and the document is larger than a pipe
  // usually holds, so it must be fed from a second thread meanwhile. The flag is atomic because
  // both threads use it.
  std::thread writer([&] {
    std::size_t written = 0;
    while (!stop && written < document.size()) {
      const ssize_t n = write(fifo, document.data() + written, document.size() - written);
      if (n > 0) {
        // A write may take only part of the data; the next one goes on from there.
        written += static_cast<std::size_t>(n);
      } else {
        pollfd room{fifo, POLLOUT, 0};
        // Waits at most 10 ms for room, so a full FIFO neither keeps the processor busy nor delays
        // the look at stop for long.
        poll(&room, 1, 10);
      }
    }
  });
  ProgramRun run;
  run.arguments = {"/bin/sh", "-c", "exec \"$0\" - out.txt /B < pipe", kDecurly};
  run.working_directory = dir_.path();
  bool sent = false;
  run.while_running = [&](int pid) {
    // Bytes in Outfile show that decurly has converted some lines and is past its start; a signal
    // sent earlier could end it with nothing written.
    if (!sent && size_of(at("out.txt")) > 0) {
      kill(pid, SIGTERM);
      sent = true;
    }
  };
  const ProgramResult result = run_program(run);
  // The order matters: with decurly gone nobody empties the FIFO, so the writer may leave its loop
  // only through stop, and join would wait forever without it. The FIFO is closed after the join,
  // when the writer no longer uses it.
  stop = true;
  writer.join();
  close(fifo);
  EXPECT_EQ(result.signal, SIGTERM);
  const std::string written = read_file(at("out.txt"));
  ASSERT_GT(written.size(), 0u);
  // This must hold before the comparison below: expected grows by whole lines of 22 bytes and can
  // match the length of written only if that is a multiple of 22.
  ASSERT_EQ(written.size() % converted_line.size(), 0u);
  std::string expected;
  while (expected.size() < written.size()) expected += converted_line;
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace decurly::testing
