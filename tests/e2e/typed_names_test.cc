// Names as a UTF-8 terminal shows them: UTF-8 text, upper-cased in their
// ASCII letters only, U+FFFD for invalid UTF-8 and control characters, and
// counted in screen columns by the fit rule. And the question asked on the
// terminal while standard input carries the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/decurly_dialogue.h"

namespace decurly::e2e {
namespace {

std::string joined(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

TEST_F(DialogueTest, Utf8NamesShowAsTypedWithOnlyTheirAsciiLettersUpperCased) {
  struct Case {
    std::string name;
    std::string shown;
  } const cases[] = {
      {"caf\xc3\xa9-\xc3\xa4.txt", "CAF\xc3\xa9-\xc3\xa4.TXT"},
      {"\xe6\x96\x87\xe6\x9b\xb8.txt", "\xe6\x96\x87\xe6\x9b\xb8.TXT"},
      {"\xff\xc3(.txt", "\xef\xbf\xbd\xef\xbf\xbd(.TXT"},
      {"\x1b[31mred.txt", "\xef\xbf\xbd[31MRED.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    testing::write_file(directory_.file(c.name), kDocument);
    testing::write_file(directory_.file("o.txt"), kOldOutput);
    start({c.name, "o.txt"});
    ASSERT_TRUE(wait_for_the_question(question_for("O.TXT"), 1));
    EXPECT_EQ(screen().row(4), joined(shown::kRemovingLabel, c.shown)) << screen().dump();
    session().send_keys("y\r");
    expect_end(ChildEnd::exited_with(0));
    EXPECT_EQ(testing::read_file(directory_.file("o.txt")), kConverted);

    // The same name as a missing Infile and as the Outfile asked about.
    testing::write_file(directory_.file("gone" + c.name), "");
    std::filesystem::remove(directory_.file("gone" + c.name));
    start({"gone" + c.name, "o.txt"});
    expect_end(ChildEnd::exited_with(1));
    EXPECT_EQ(screen().row(6), joined(shown::kCantFind, "GONE" + c.shown)) << screen().dump();

    start({"in.txt", c.name});
    ASSERT_TRUE(wait_for_the_question(question_for(c.shown), 1)) << screen().dump();
    session().send_keys("n\r");
    expect_end(ChildEnd::exited_with(0));
  }
}

TEST_F(DialogueTest, TheFitRuleCountsTheColumnsOfAWideName) {
  // 40 columns, the label takes 29: 11 are left for the name.
  constexpr int kNarrow = 40;
  const int label = 2 + 2 + 1;              // the banner wraps onto two lines
  const std::string kCjk = "\xe6\x96\x87";  // two columns
  struct Case {
    std::string name;
    std::string shown;
    Position name_at;
    int creating_line;
  } const cases[] = {
      // 3 x 2 + 1 + 4 = 11 columns (14 bytes): fills the rest of the line
      // exactly, and the line end leaves an empty line.
      {kCjk + kCjk + kCjk + "a.txt", kCjk + kCjk + kCjk + "A.TXT", {label, 30}, label + 2},
      // 12 columns: the next line.
      {kCjk + kCjk + kCjk + kCjk + ".txt",
       kCjk + kCjk + kCjk + kCjk + ".TXT",
       {label + 1, 1},
       label + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    testing::write_file(directory_.file(c.name), kDocument);
    std::filesystem::remove(directory_.file("o.txt"));
    start({c.name, "o.txt"}, kNarrow);
    expect_end(ChildEnd::exited_with(0));
    EXPECT_EQ(screen().find(c.shown), c.name_at) << screen().dump();
    EXPECT_EQ(screen().row(c.creating_line), joined(shown::kCreatingLabel, "O.TXT"))
        << screen().dump();
    EXPECT_EQ(screen().row(c.creating_line - 1), c.name_at.line == label ? "" : c.shown)
        << screen().dump();
  }
}

TEST_F(DialogueTest, WithTheDocumentOnStandardInputTheQuestionIsAskedOnTheTerminal) {
  // The shell gives decurly the document as standard input; the terminal
  // stays its controlling terminal, where the answer is typed.
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    const FileState before = make_existing_output();
    start_command({"sh", "-c", "exec \"$0\" - out.txt < in.txt", DECURLY_BINARY});
    ASSERT_TRUE(wait_for_the_question(1)) << screen().dump();
    EXPECT_EQ(screen().row(4), joined(shown::kRemovingLabel, "(standard input)"));
    session().send_keys(std::string(answer) + "\r");
    expect_end(ChildEnd::exited_with(0));
    if (answer == std::string("y")) {
      EXPECT_EQ(testing::read_file(directory_.file("out.txt")), kConverted);
      EXPECT_TRUE(screen().shows(shown::kDone)) << screen().dump();
    } else {
      EXPECT_EQ(state_of("out.txt"), before);
    }
  }
}

}  // namespace
}  // namespace decurly::e2e
