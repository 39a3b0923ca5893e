// A large Infile through the real binary, which converts it on several
// threads when it can: every line rule at every kind of place in the file,
// compared with a slow reference of the rules that reads the bytes one by
// one and strips each line with the literal stripper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/byte_comparison.h"
#include "support/literal_stripper.h"
#include "support/run_program.h"
#include "support/scoped_directory.h"

namespace decurly::testing {
namespace {

const std::string kDecurly = DECURLY_BINARY;

constexpr char kCtrlZ = '\x1a';

/// What decurly must make of `input`: a line ends at a CR, and an LF right
/// behind the CR belongs to the line end; a lone LF belongs to the line; a
/// Ctrl-Z ends the data; a last line without a line end is a line. Each
/// line is stripped of its codes and ended with CR LF.
std::string converted_by_the_line_rules(const std::string& input) {
  std::unordered_map<std::string, std::string> stripped;  // lines come back often
  std::string output;
  std::string line;
  auto end_the_line = [&] {
    auto [known, is_new] = stripped.try_emplace(line);
    if (is_new) known->second = literal_strip_codes(line);
    output += known->second + "\r\n";
    line.clear();
  };
  for (std::size_t at = 0; at < input.size() && input[at] != kCtrlZ; ++at) {
    if (input[at] != '\r') {
      line += input[at];
      continue;
    }
    end_the_line();
    if (at + 1 < input.size() && input[at + 1] == '\n') ++at;
  }
  if (!line.empty()) end_the_line();
  return output;
}

/// About three megabytes: lines made of codes, stray braces, lone LFs and
/// text, ended mostly by CR LF, now and then by a lone CR or CR CR LF, a
/// few of them long; in the middle a megabyte of lines that need no change;
/// a Ctrl-Z in the last line, and lines behind it that are never read.
std::string make_document() {
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {
      "{CS",  "{{CSTM", "{C1", "{BD",  "{", "{{",   "}",  "{FNArial}", "{cs", "{C{CSS",
      "text", " ",      "\n",  "\n\n", "0", "\xe9", "\t", "{LF",       "{CR", "words and more"};
  const std::vector<std::string> line_ends = {"\r\n", "\r\n", "\r\n", "\r\n",  "\r\n",
                                              "\r\n", "\r",   "\r",   "\r\r\n"};
  // Lines are drawn from a few thousand, so that the reference strips each once.
  std::vector<std::string> lines(3000);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t count = k % 500 == 7 ? 2000 + random() % 2000 : random() % 24;
    for (std::size_t i = 0; i < count; ++i) lines[k] += pieces[random() % pieces.size()];
  }
  std::string document;
  auto add_lines_up_to = [&](std::size_t size) {
    while (document.size() < size) {
      document += lines[random() % lines.size()] + line_ends[random() % line_ends.size()];
    }
  };
  add_lines_up_to(1200000);
  for (int k = 0; document.size() < 2400000; ++k) {
    document += "line " + std::to_string(k) + " needs no change, not even a brace}\r\n";
  }
  add_lines_up_to(3000000);
  document +=
      "the last line{CS, cut off by a Ctrl-Z" + std::string(1, kCtrlZ) + "{CSnever read\r\n";
  for (int k = 0; k < 100; ++k) document += "behind the end\r\n";
  return document;
}

TEST(LargeFileCli, ConvertedByTheLineRulesIntoAFileAndThroughStandardOutput) {
  ScopedDirectory dir;
  const std::string input = make_document();
  ASSERT_GT(input.size(), 2u * 1024 * 1024);
  write_file(dir.file("in.txt"), input);
  const std::string expected = converted_by_the_line_rules(input);
  const std::string last_line = "the last line, cut off by a Ctrl-Z\r\n";
  ASSERT_EQ(expected.substr(expected.size() - last_line.size()), last_line);

  for (const std::string outfile : {"out.txt", "CONS:"}) {
    SCOPED_TRACE(outfile);
    ProgramRun run;
    run.arguments = {kDecurly, "in.txt", outfile, "/B"};
    run.working_directory = dir.path();
    const ProgramResult result = run_program(run);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_NE(result.standard_error.find(" Done "), std::string::npos);
    if (outfile == "CONS:") {
      EXPECT_TRUE(same_bytes(result.standard_output, expected));
    } else {
      EXPECT_TRUE(same_bytes(read_file(dir.file("out.txt")), expected));
      EXPECT_EQ(result.standard_output, "");
    }
  }
  EXPECT_TRUE(same_bytes(read_file(dir.file("in.txt")), input));
}

}  // namespace
}  // namespace decurly::testing
