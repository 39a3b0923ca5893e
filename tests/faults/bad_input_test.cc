// The real decurly binary on input nobody checked: odd bytes, lines at and
// past the limit, and file names that are long, start with a dash, hold
// quotes, blanks, escape sequences or 8-bit bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "real_runs.h"
#include "support/scoped_directory.h"

namespace decurly::testing {
namespace {

constexpr std::size_t kLineLimit = 32750;
const std::string kDone(dialogue::kDone);
const std::string kCantFind(dialogue::kCantFind);

class BadInput : public ::testing::Test {
 protected:
  ProgramResult decurly(std::vector<std::string> arguments, std::string answers = "",
                        std::vector<std::string> environment = {}) {
    ProgramRun run = decurly_run(dir_.path(), std::move(arguments));
    run.standard_input = std::move(answers);
    run.environment = std::move(environment);
    return run_program(run);
  }
  std::string at(const std::string& name) const { return dir_.file(name); }

  ScopedDirectory dir_;
};

TEST_F(BadInput, OddBytesAndLinesAtTheLimitAreConvertedByTheLineRules) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != '\r' && byte != '\x1a' && byte != '{') every_byte += static_cast<char>(byte);
  }
  struct Case {
    const char* what;
    std::string input;
    std::string output;
    std::string report;  ///< "" for a run that converts
  };
  const Case cases[] = {
      {"only NUL bytes", std::string(1000, '\0'), std::string(1000, '\0') + "\r\n", ""},
      {"NUL bytes around a line end", std::string("\0\0\r\0", 4), std::string("\0\0\r\n\0\r\n", 7),
       ""},
      {"every other byte value", every_byte, every_byte + "\r\n", ""},
      {"a lone CR at the end", "one\rtwo\r", "one\r\ntwo\r\n", ""},
      {"nothing but a CR", "\r", "\r\n", ""},
      {"a Ctrl-Z as the first byte", "\x1a{CSnever\r\nread\r\n", "", ""},
      {"the longest line, with no line end", std::string(kLineLimit, 'x'),
       std::string(kLineLimit, 'x') + "\r\n", ""},
      {"one byte too long, though stripping would shorten it",
       "first\r\n{CS" + std::string(kLineLimit - 2, 'x') + "\r\nlast\r\n", "first\r\n",
       report_line(15, 130)},
      {"past the limit in a Ctrl-Z-ended file", "a\r\n" + std::string(kLineLimit + 1, 'y') + "\x1a",
       "a\r\n", report_line(15, 130)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(at("in.txt"), c.input);
    unlink(at("out.txt").c_str());
    const ProgramResult result = decurly({"in.txt", "out.txt", "/B"});
    EXPECT_EQ(result.exit_status, c.report.empty() ? 0 : 1);
    EXPECT_EQ(failure_report(result.standard_error), c.report);
    ASSERT_TRUE(file_is_there(at("out.txt")));
    EXPECT_TRUE(same_bytes(read_file(at("out.txt")), c.output));
    EXPECT_TRUE(same_bytes(read_file(at("in.txt")), c.input));
  }
}

// A file with LF line ends only is one line as decurly reads it: it fails at
// its 32,751st byte, having written nothing, and reads no further.
TEST_F(BadInput, AHundredMegabytesWithoutACrFailsWithError15AfterNoLine) {
  const std::string line = "an ordinary line of a file with LF line ends {CS\n";
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += line;
  {
    std::ofstream big(at("in.txt"), std::ios::binary);
    for (std::size_t written = 0; written < 100'000'000; written += chunk.size()) {
      big.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    ASSERT_TRUE(big.good());
  }
  const auto input_size = std::filesystem::file_size(at("in.txt"));
  const ProgramResult result = decurly({"in.txt", "out.txt", "/B"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(failure_report(result.standard_error), report_line(15, 130));
  ASSERT_TRUE(file_is_there(at("out.txt")));
  EXPECT_TRUE(same_bytes(read_file(at("out.txt")), ""));
  EXPECT_EQ(std::filesystem::file_size(at("in.txt")), input_size);
}

// Linux hands decurly its arguments already split; decurly joins them with
// blanks and splits again, so a blank in a name cannot be given: it makes
// other words, and decurly acts on those words, never on a name it was not
// given. Everything else a name can hold is opened as typed.
TEST_F(BadInput, NamesAreTakenAsTypedExceptThatABlankSplitsThem) {
  namespace fs = std::filesystem;
  const std::string document = "{CSone\r\ntwo{\r\n";
  const std::string converted = "one\r\ntwo\r\n";
  // A path of 4,000 characters, in folders of 200, is a name Linux accepts.
  std::string long_path;
  while (long_path.size() < 4000 - 201) long_path += std::string(199, 'd') + "/";
  long_path += std::string(4000 - long_path.size(), 'f');
  const std::string long_component(4000, 'n');
  struct Case {
    std::vector<std::string> arguments;
    std::string infile;  ///< written with the document first ("" for none)
    int exit_status;
    std::string shown;    ///< a text the dialogue must hold
    std::string outfile;  ///< the file that must hold the conversion ("" for none)
  };
  const Case cases[] = {
      {{"in file.txt", "out.txt"}, "in file.txt", 1, kCantFind + "IN" + kConsoleLineEnd, ""},
      {{"in.txt", "out file.txt"},
       "in.txt",
       0,
       std::string(dialogue::kCreatingLabel) + "OUT",
       "out"},
      {{"in.txt out.txt"}, "in.txt", 0, kDone, "out.txt"},
      {{"a b", "c d"}, "", 2, std::string(dialogue::kUsage), ""},
      {{"\"q\".txt", "o'ut.txt"}, "\"q\".txt", 0, ": \"Q\".TXT", "o'ut.txt"},
      {{"-in.txt", "--out.txt", "/B"}, "-in.txt", 0, ": --OUT.TXT", "--out.txt"},
      {{"--help", "out.txt"}, "", 1, kCantFind + "--HELP", ""},
      {{long_path, long_path + ".out"}, long_path, 0, kDone, long_path + ".out"},
      {{long_component, "out.txt"}, "", 1, kCantFind + "NNNN", ""},
      {{"in.txt", long_component}, "in.txt", 1, report_line(75, 220), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0].substr(0, 40));
    fs::remove_all(at("work"));
    fs::create_directory(at("work"));
    if (!c.infile.empty()) {
      fs::create_directories(fs::path(at("work/" + c.infile)).parent_path());
      write_file(at("work/" + c.infile), document);
    }
    const ProgramResult result = run_program(decurly_run(at("work"), c.arguments));
    EXPECT_EQ(result.exit_status, c.exit_status) << result.standard_error;
    EXPECT_NE(result.standard_error.find(c.shown), std::string::npos) << result.standard_error;
    // Nothing but the input and the one output named is left in the folder.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(at("work"))) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const std::string name = fs::relative(entry.path(), at("work")).string();
      if (name == c.infile) {
        EXPECT_EQ(read_file(entry.path()), document);
      } else {
        EXPECT_EQ(name, c.outfile);
        EXPECT_EQ(read_file(entry.path()), converted);
      }
    }
    EXPECT_EQ(files, (c.infile.empty() ? 0u : 1u) + (c.outfile.empty() ? 0u : 1u));
  }
}

// The length of the colour sequence decurly writes that starts at `at`
// ("\x1b[0;97;40m", with "5;" for blinking, or the reset "\x1b[0m"), else 0.
std::size_t own_sequence_length(const std::string& text, std::size_t at) {
  const std::string reset = "\x1b[0m";
  if (text.compare(at, reset.size(), reset) == 0) return reset.size();
  std::size_t i = at;
  auto next_is = [&](const std::string& part) {
    if (text.compare(i, part.size(), part) != 0) return false;
    i += part.size();
    return true;
  };
  if (!next_is("\x1b[0;")) return 0;
  next_is("5;");
  if (i + 2 > text.size() || (text[i] != '3' && text[i] != '9') || text[i + 1] < '0' ||
      text[i + 1] > '7') {
    return 0;
  }
  i += 2;
  return next_is(";40m") ? i - at : 0;
}

// What the dialogue holds once decurly's own colour sequences are taken out.
std::string without_own_sequences(const std::string& shown) {
  std::string rest;
  for (std::size_t i = 0; i < shown.size();) {
    const std::size_t length = shown[i] == '\x1b' ? own_sequence_length(shown, i) : 0;
    if (length == 0) rest += shown[i++];
    i += length;
  }
  return rest;
}

// Empty when `text` is valid UTF-8 holding no C0 control code but the line
// feed, no DEL and no C1 control code; else what is wrong, and where.
std::string first_raw_control(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n') || byte == 0x7f) {
        return "control byte " + std::to_string(byte) + " at " + std::to_string(i);
      }
      ++i;
      continue;
    }
    const int length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return "bad UTF-8 at " + std::to_string(i);
    char32_t code_point = byte & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return "bad UTF-8 at " + std::to_string(i);
      code_point = code_point << 6 | (next & 0x3f);
    }
    if (code_point >= 0x80 && code_point <= 0x9f) return "C1 control at " + std::to_string(i);
    i += length;
  }
  return "";
}

TEST_F(BadInput, NoByteOfANameReachesTheTerminalRaw) {
  const std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "CLICOLOR_FORCE=1",
                                                "TERM=xterm-256color", "PATH=/usr/bin:/bin"};
  // Under a UTF-8 locale a name shows as UTF-8 text, with U+FFFD for every
  // control character and every byte of invalid UTF-8.
  const std::string kReplacement = "\uFFFD";
  struct Case {
    std::string name;
    bool shows_replacement;
  };
  const Case cases[] = {
      {"\x1b[31mred\x1b[0m.txt", true},
      {"\x1b]0;title\x07.txt", true},
      {"\x1b[2J\x1b[H.txt", true},
      {"bell\x07\x08\x7f.txt", true},
      {"cr\rnl\nff\f.txt", true},
      {"\x9b"
       "31mcsi.txt",
       true},
      {"\xc2\x9b"
       "31mcsi.txt",
       true},
      {"caf\xc3\xa9-\xe2\x82\xac.txt", false},
      {"\xff\xfe\x80.txt", true},
  };
  const std::string document = "{CSone\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    write_file(at(c.name), document);
    write_file(at(c.name + ".out"), "old");
    unlink(at("gone.txt").c_str());
    // Both names in the report head and in the question, then a missing one.
    const ProgramResult replaced = decurly({c.name, c.name + ".out"}, "y\n", environment);
    const ProgramResult missing = decurly({"gone" + c.name, "x.txt"}, "", environment);
    EXPECT_EQ(replaced.exit_status, 0);
    EXPECT_EQ(read_file(at(c.name + ".out")), "one\r\n");
    EXPECT_EQ(missing.exit_status, 1);
    for (const ProgramResult* result : {&replaced, &missing}) {
      const std::string shown = without_own_sequences(result->standard_error);
      EXPECT_EQ(first_raw_control(shown), "") << ::testing::PrintToString(result->standard_error);
      EXPECT_NE(result->standard_error.find("\x1b[0;"), std::string::npos) << "colour is forced on";
      EXPECT_EQ(shown.find(kReplacement) != std::string::npos, c.shows_replacement);
    }
    EXPECT_NE(
        replaced.standard_error.find(std::string(dialogue::kYesNo) + std::string(kQuestionMark)),
        std::string::npos);
    EXPECT_NE(missing.standard_error.find(kCantFind + "GONE"), std::string::npos);
  }
}

}  // namespace
}  // namespace decurly::testing
