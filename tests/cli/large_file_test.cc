// A large Infile through the real binary, which converts it on several
// threads when it can: every line rule at every kind of place in the file,
// compared with a slow reference of the rules that reads the bytes one by
// one and strips each line with the literal stripper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "flow/dialogue.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/line_rules.h"
#include "support/run_program.h"
#include "support/scoped_directory.h"

namespace decurly::testing {
namespace {

const std::string kDecurly = DECURLY_BINARY;

constexpr char kCtrlZ = '\x1a';

/// About three megabytes: lines of every kind (codes and chains, stray
/// braces, binary, lone LFs inside lines, lone CRs, now and then a line at
/// the limit); in the middle a megabyte of lines that need no change; a
/// Ctrl-Z in the last line, and lines behind it that are never read.
std::string make_document() {
  std::string document = random_document(7, 1'200'000, DocumentKind::kEveryKind) +
                         random_document(8, 1'200'000, DocumentKind::kUnchanged) +
                         random_document(9, 600'000, DocumentKind::kEveryKind);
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
  const std::string expected = converted_by_the_rules(input);
  const std::string last_line = "the last line, cut off by a Ctrl-Z\r\n";
  ASSERT_EQ(expected.substr(expected.size() - last_line.size()), last_line);

  for (const std::string outfile : {"out.txt", "CONS:"}) {
    SCOPED_TRACE(outfile);
    ProgramRun run;
    run.arguments = {kDecurly, "in.txt", outfile, "/B"};
    run.working_directory = dir.path();
    const ProgramResult result = run_program(run);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_NE(result.standard_error.find(dialogue::kDone), std::string::npos);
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
