/*
 * Drives a program in a terminal of its own and reads what its screen shows: a test starts a
 * session, waits for the question, sends keys, may wait for their echo, and at last checks how the
 * program ended. Waiting for the question records where the answer begins and how many lines had
 * scrolled off by then, and the echo check relies on both. The cell helpers treat a position as a
 * running index over the rows, so text that wraps is followed onto the next line.
 */
#include "e2e/decurly_dialogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace decurly::e2e {

namespace {

// One character of a UTF-8 string per cell: how many cells `text` takes.
int characters_in(std::string_view utf8) {
  int count = 0;
  for (const unsigned char byte : utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes E2 97 8B
    // of the tab glyph count as one character.
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string without_trailing_blank(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int lines_showing(const EmulatedScreen& screen, std::string_view text) {
  // Rows come without their trailing blanks.
  const std::string searched = without_trailing_blank(std::string(text));
  int count = 0;
  for (const std::string& row : screen.rows()) {
    // A row counts once, however often the text stands in it.
    if (row.find(searched) != std::string::npos) ++count;
  }
  return count;
}

std::string question_for(std::string_view outfile) {
  return dialogue::overwrite_question(outfile) + std::string(shown::kQuestionMark);
}

std::ostream& operator<<(std::ostream& out, const FileState& state) {
  if (!state.exists) return out << "(no file)";
  return out << ::testing::PrintToString(state.bytes) << " modified at " << state.modified_seconds
             << "." << state.modified_nanoseconds;
}

Position cells_after(Position from, int offset, int columns) {
  // Lines and columns start at 1, the index at 0. At 80 columns, 3 cells after {6, 79} is 5 * 80 +
  // 78 + 3 = 481, which gives {7, 2}.
  const int index = (from.line - 1) * columns + (from.column - 1) + offset;
  return Position{index / columns + 1, index % columns + 1};
}

std::string cells_from(const EmulatedScreen& screen, Position from, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const Position at = cells_after(from, i, screen.columns());
    // A range that runs past the last line yields a shorter text instead of asking for cells
    // outside the screen.
    if (at.line > screen.lines()) break;
    text += screen.cell(at.line, at.column).text;
  }
  return text;
}

::testing::AssertionResult cells_have_colour(const EmulatedScreen& screen, Position from, int count,
                                             int foreground) {
  for (int i = 0; i < count; ++i) {
    const Position at = cells_after(from, i, screen.columns());
    const Cell cell = screen.cell(at.line, at.column);
    if (cell.foreground != foreground) {
      return ::testing::AssertionFailure()
             << "the cell at " << at << " (\"" << cell.text << "\") has colour " << cell.foreground
             << ", not " << foreground << "\n"
             << screen.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

DialogueTest::DialogueTest() { testing::write_file(directory_.file("in.txt"), kDocument); }

TerminalSession& DialogueTest::start(std::vector<std::string> arguments, int columns) {
  arguments.insert(arguments.begin(), DECURLY_BINARY);
  return start_command(std::move(arguments), columns);
}

TerminalSession& DialogueTest::start_command(std::vector<std::string> argv, int columns,
                                             std::vector<std::string> environment) {
  columns_ = columns;
  // Replaces the session of an earlier start, so one test can run several programs in turn; a
  // reference to the earlier session is no longer valid after this.
  session_ =
      std::make_unique<TerminalSession>(SessionOptions{.argv = std::move(argv),
                                                       .environment = std::move(environment),
                                                       .working_directory = directory_.path(),
                                                       .columns = columns});
  return *session_;
}

std::string last_colour_sequence(std::string_view output) {
  // Walks backwards over each 'm', because plain text may hold that letter too. In "ESC[33mcome"
  // the last 'm' gives the parameters "33mco", which are refused, and the next step finds
  // "ESC[33m". The test for end > 0 keeps end - 1 from wrapping around.
  for (auto end = output.rfind('m'); end != std::string_view::npos && end > 0;
       end = output.rfind('m', end - 1)) {
    const auto start = output.rfind("\x1b[", end);
    // With no introducer before this 'm' there is none before an earlier one either, so the search
    // can stop.
    if (start == std::string_view::npos) return "";
    const std::string_view parameters = output.substr(start + 2, end - start - 2);
    if (parameters.find_first_not_of("0123456789;") == std::string_view::npos) {
      return std::string(output.substr(start, end - start + 1));
    }
  }
  return "";
}

int occurrences(std::string_view output, std::string_view text) {
  int count = 0;
  // Moves on by one byte, not by the length of the text, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (auto at = output.find(text); at != std::string_view::npos; at = output.find(text, at + 1)) {
    ++count;
  }
  return count;
}

FileState DialogueTest::make_existing_output() {
  testing::write_file(directory_.file("out.txt"), kOldOutput);
  // Read back from the disk, so that the state carries the modification time a later comparison
  // needs.
  return state_of("out.txt");
}

FileState DialogueTest::state_of(const std::string& name) const {
  FileState state;
  struct stat status;
  const std::string path = directory_.file(name);
  if (stat(path.c_str(), &status) != 0) {
    // A missing file is a valid result with exists false; other errors throw, so that a path that
    // could not be examined does not pass for an absent file.
    if (errno == ENOENT) return state;
    throw std::system_error(errno, std::generic_category(), "stat " + path);
  }
  state.exists = true;
  state.bytes = testing::read_file(directory_.file(name));
  state.modified_seconds = status.st_mtim.tv_sec;
  state.modified_nanoseconds = status.st_mtim.tv_nsec;
  return state;
}

::testing::AssertionResult DialogueTest::wait_for_the_question(int times) {
  return wait_for_the_question(question_for("OUT.TXT"), times);
}

namespace {

// The prompt's "? " stands right before the cursor, on its line or across
// the line end. decurly switches to raw mode before it writes "? ", so raw
// mode alone does not say that the answer's place is known yet.
bool prompt_before_the_cursor(const EmulatedScreen& screen) {
  // Takes two steps back from the cursor, going to the end of the line above where needed: at 80
  // columns, {7, 2} leads to {7, 1} and then {6, 80}. With fewer than two cells before the cursor
  // there is no room for the prompt.
  Position at = screen.cursor();
  for (int back = 0; back < 2; ++back) {
    if (at.column > 1) {
      --at.column;
    } else if (at.line > 1) {
      --at.line;
      at.column = screen.columns();
    } else {
      return false;
    }
  }
  return cells_from(screen, at, 2) == shown::kQuestionMark;
}

}  // namespace

::testing::AssertionResult DialogueTest::wait_for_the_question(std::string_view text, int times) {
  const ::testing::AssertionResult shown = session_->wait_until(
      [&] {
        return lines_showing(screen(), text) >= times && !session_->terminal_modes().canonical() &&
               prompt_before_the_cursor(screen());
      },
      "the question \"" + std::string(text) + "\" " + std::to_string(times) +
          " time(s) with \"? \" before the cursor, the terminal in raw mode");
  if (shown) {
    // The place and the scroll count are taken together, since answer_start_now needs both from
    // the same moment. A repeated question moves them on; after a failed wait the earlier values
    // stay.
    answer_start_ = screen().cursor();
    lines_scrolled_at_question_ = screen().scrolled_off().size();
  }
  return shown;
}

Position DialogueTest::answer_start_now() const {
  const auto scrolled =
      static_cast<int>(screen().scrolled_off().size() - lines_scrolled_at_question_);
  return Position{answer_start_.line - scrolled, answer_start_.column};
}

::testing::AssertionResult DialogueTest::wait_for_the_echo(std::string_view echo) {
  const int length = characters_in(echo);
  const auto shows_the_echo = [&] {
    const EmulatedScreen& s = screen();
    // Worked out anew at each look, because the echo itself may scroll the screen while the wait
    // goes on.
    const Position start = answer_start_now();
    if (cells_from(s, start, length) != echo) return false;
    const Position after = cells_after(start, length, s.columns());
    // After a character in the last column the terminal keeps the cursor
    // on it until the next character comes, and so does decurly.
    const bool on_the_last_column = length > 0 && after.column == 1 &&
                                    s.cursor() == cells_after(start, length - 1, s.columns());
    if (s.cursor() != after && !on_the_last_column) return false;
    // The cells from the end of the echo to the end of the screen: at 80x25 with the echo ending
    // before {6, 40}, 2000 - 439 = 1561. An echo that fills the last cell leaves 0.
    const int cells_left =
        s.lines() * s.columns() - ((after.line - 1) * s.columns() + after.column - 1);
    const std::string rest = cells_from(s, after, cells_left);
    return rest.find_first_not_of(' ') == std::string::npos;
  };
  return session_->wait_until(shows_the_echo, "the answer's echo to be \"" + std::string(echo) +
                                                  "\" from " +
                                                  ::testing::PrintToString(answer_start_now()));
}

void DialogueTest::expect_end(const ChildEnd& end) {
  // A failed ASSERT leaves only this function: the checks below are skipped, but the calling test
  // goes on.
  ASSERT_TRUE(session_->wait_for_exit());
  EXPECT_EQ(session_->child_end(), end) << screen().dump();
  EXPECT_EQ(session_->terminal_modes(), session_->modes_at_start());
}

}  // namespace decurly::e2e
