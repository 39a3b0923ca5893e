// Where long names and the question land on a narrow terminal: a piece
// that does not fit the rest of its line but fits a whole one starts on the
// next line; a longer one follows at once and wraps; a piece that ends in
// the last column is followed by one empty line when the line ends.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "e2e/decurly_dialogue.h"

namespace decurly::e2e {
namespace {

constexpr int kNarrow = 40;
constexpr int kLabelLength = static_cast<int>(shown::kRemovingLabel.size());  // 29

// A file name of `length` characters ending in ".txt".
std::string name_of_length(int length, char letter) {
  return std::string(static_cast<size_t>(length - 4), letter) + ".txt";
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The banner is longer than a narrow line: it starts at the left and
// wraps, and its label lines come after one empty line.
int first_label_line() {
  const int banner_lines = (static_cast<int>(shown::kTitleBanner.size()) + kNarrow - 1) / kNarrow;
  return 2 + banner_lines + 1;
}

TEST_F(DialogueTest, ALongInputNameMovesToTheNextLineOrWrapsAfterItsLabel) {
  struct Case {
    int length;
    Position name_at;   // where the name's first character is shown
    int creating_line;  // the next label's line, after the name and its line end
  };
  const int label = first_label_line();
  const Case kCases[] = {
      // Fits the rest of the label's line.
      {5, {label, kLabelLength + 1}, label + 1},
      // Ends exactly in the last column: the line end leaves an empty line.
      {kNarrow - kLabelLength, {label, kLabelLength + 1}, label + 2},
      // One more: starts on the next line.
      {kNarrow - kLabelLength + 1, {label + 1, 1}, label + 2},
      // A whole line exactly: the next line, then an empty one.
      {kNarrow, {label + 1, 1}, label + 3},
      // Longer than a line: follows its label and wraps.
      {kNarrow + 1, {label, kLabelLength + 1}, label + 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("a name of " + std::to_string(c.length) + " characters");
    const std::string infile = name_of_length(c.length, 'a' + static_cast<char>(c.length % 26));
    testing::write_file(directory_.file(infile), kDocument);
    std::filesystem::remove(directory_.file("o.txt"));
    start({infile, "o.txt"}, kNarrow);
    expect_end(ChildEnd::exited_with(0));

    const EmulatedScreen& s = screen();
    EXPECT_EQ(cells_from(s, {label, 1}, kLabelLength), shown::kRemovingLabel) << s.dump();
    EXPECT_TRUE(cells_have_colour(s, {label, 1}, kLabelLength, palette::kBrightWhite));
    EXPECT_EQ(cells_from(s, c.name_at, c.length), upper(infile)) << s.dump();
    EXPECT_TRUE(cells_have_colour(s, c.name_at, c.length, palette::kLightCyan));
    // Nothing between the name and the next label but blanks.
    const Position after_name = cells_after(c.name_at, c.length, kNarrow);
    const int gap = (c.creating_line - after_name.line) * kNarrow - (after_name.column - 1);
    EXPECT_EQ(trimmed(cells_from(s, after_name, gap)), "") << s.dump();
    EXPECT_EQ(s.row(c.creating_line), trimmed(std::string(shown::kCreatingLabel) + "O.TXT"))
        << s.dump();
    EXPECT_EQ(s.find(shown::kDone), (Position{c.creating_line + 1, 1})) << s.dump();
    EXPECT_EQ(testing::read_file(directory_.file("o.txt")), kConverted);
  }
}

TEST_F(DialogueTest, TheQuestionMarkFollowsTheQuestionEvenOntoTheNextLine) {
  const std::string question = std::string(shown::kOverwriteExisting);
  struct Case {
    int length;          // of the output name
    std::string line;    // the question's first line, as the screen shows it
    Position answer_at;  // where the typed answer goes
  };
  // The output name does not fit after its label: it stands on a line of
  // its own, and the question starts on the line after it.
  const int label = first_label_line();
  const int asked = label + 3;
  const Case kCases[] = {
      // The question takes 39 columns: "?" in the last one, the blank on the next line.
      {kNarrow - 27, question + "BBBBBBBBB.TXT (Y/n)?", {asked + 1, 2}},
      // Exactly 40: "? " starts the next line.
      {kNarrow - 26, question + "CCCCCCCCCC.TXT (Y/n)", {asked + 1, 3}},
      // Longer than a line: it wraps where the line ends, with "? " after it.
      {kNarrow - 25, question + "DDDDDDDDDDD.TXT (Y/n", {asked + 1, 4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("an output name of " + std::to_string(c.length) + " characters");
    const std::string outfile = name_of_length(c.length, static_cast<char>('b' + (c.length - 13)));
    testing::write_file(directory_.file(outfile), kOldOutput);
    start({"in.txt", outfile}, kNarrow);
    ASSERT_TRUE(wait_for_the_question(c.line, 1));
    EXPECT_EQ(screen().row(label + 1), trimmed(shown::kCreatingLabel));
    EXPECT_EQ(screen().row(label + 2), upper(outfile));
    EXPECT_EQ(screen().row(asked), c.line) << screen().dump();
    EXPECT_EQ(answer_start_, c.answer_at) << screen().dump();
    EXPECT_TRUE(cells_have_colour(screen(), {asked, 1}, kNarrow + c.answer_at.column - 1,
                                  palette::kYellow));

    session().send_keys("y");
    ASSERT_TRUE(wait_for_the_echo("y"));
    session().send_keys(key::kEnter);
    expect_end(ChildEnd::exited_with(0));
    EXPECT_EQ(screen().find(shown::kDone), (Position{asked + 2, 1})) << screen().dump();
    EXPECT_EQ(testing::read_file(directory_.file(outfile)), kConverted);
  }
}

}  // namespace
}  // namespace decurly::e2e
