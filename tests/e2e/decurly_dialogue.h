#pragma once

// What the dialogue tests share: the keys a terminal sends, the texts
// decurly shows, and a fixture that runs the real binary in a terminal of
// its own on files in a scratch directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/answer_prompt.h"
#include "e2e/terminal_session.h"
#include "flow/dialogue.h"
#include "support/scoped_directory.h"

namespace decurly::e2e {

/// The bytes a terminal sends for a key (xterm, normal cursor-key mode
/// unless the name says otherwise).
namespace key {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";  ///< what most terminals send
inline constexpr std::string_view kCtrlH = "\x08";      ///< Backspace on some terminals
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kLeftApplicationMode = "\x1bOD";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kCtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlZ = "\x1a";
/// The start of an escape sequence, cut short.
inline constexpr std::string_view kControlSequenceIntroducer = "\x1b[";
inline constexpr std::string_view kSingleShiftThree = "\x1bO";
}  // namespace key

/// decurly's own texts, as the screen shows them.
namespace shown {
using namespace decurly::dialogue;
inline constexpr std::string_view kQuestionMark = decurly::kQuestionMark;
/// How the console shows a tab byte: its code page 437 glyph, a white circle.
inline constexpr std::string_view kTabGlyph = "\u25cb";
}  // namespace shown

/// " Overwrite existing OUTFILE (Y/n)? ", the whole question as one line shows it.
std::string question_for(std::string_view outfile);

/// A small document and what decurly makes of it.
inline constexpr std::string_view kDocument = "Dear {CSMrs {FNArial}Penhallow{cs},\r\nP.S. a{b\r\n";
inline constexpr std::string_view kConverted = "Dear Mrs Arial}Penhallowcs},\r\nP.S. ab\r\n";
/// What an existing output file holds before decurly may replace it.
inline constexpr std::string_view kOldOutput = "the old output, kept unless the answer is Y\r\n";

/// A file as a test saw it: whether it is there, its bytes and its
/// modification time, so that "left alone" means more than equal bytes.
struct FileState {
  bool exists = false;
  std::string bytes;
  long long modified_seconds = 0;
  long modified_nanoseconds = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
std::ostream& operator<<(std::ostream& out, const FileState& state);

/// The text of `count` cells from `from` on, line after line as the screen
/// wraps them, each cell's character as UTF-8.
std::string cells_from(const EmulatedScreen& screen, Position from, int count);

/// The position `offset` cells after `from` on a screen `columns` wide.
Position cells_after(Position from, int offset, int columns);

/// The last SGR sequence ("ESC [ ... m") in `output`; empty when there is none.
std::string last_colour_sequence(std::string_view output);

/// How often `text` occurs in `output`.
int occurrences(std::string_view output, std::string_view text);

/// How many lines of the screen show `text` (its trailing blanks not counted).
int lines_showing(const EmulatedScreen& screen, std::string_view text);

/// True when every cell from `from` for `count` cells has `foreground`.
::testing::AssertionResult cells_have_colour(const EmulatedScreen& screen, Position from, int count,
                                             int foreground);

/// Runs the real decurly in a terminal of its own, in a scratch directory
/// holding "in.txt" (kDocument) unless a test writes other files.
class DialogueTest : public ::testing::Test {
 protected:
  DialogueTest();

  /// Starts decurly with `arguments` in the scratch directory, in an
  /// 80x25 terminal unless `columns` says otherwise.
  TerminalSession& start(std::vector<std::string> arguments, int columns = 80);
  /// Starts `argv` (a shell line around decurly, say) the same way, with
  /// `environment`'s changes (see SessionOptions).
  TerminalSession& start_command(std::vector<std::string> argv, int columns = 80,
                                 std::vector<std::string> environment = {});

  /// Writes kOldOutput to "out.txt" and returns it as seen.
  FileState make_existing_output();
  FileState state_of(const std::string& name) const;

  /// Waits until `text` (the question, unless a test's question wraps)
  /// stands on `times` lines of the screen and decurly reads keys in raw
  /// mode: keys sent earlier would be echoed by the terminal itself. Then
  /// notes the cursor as `answer_start_`, where the answer's first
  /// character goes.
  ::testing::AssertionResult wait_for_the_question(int times = 1);
  ::testing::AssertionResult wait_for_the_question(std::string_view text, int times);

  /// Waits until the answer's echo is `echo`: from `answer_start_` on (moved
  /// up by the lines the screen has scrolled since), one cell for each of its
  /// characters (UTF-8), every cell after them blank to the end of the
  /// screen, the cursor right after the last one (or still on it, when it
  /// stands in the last column).
  ::testing::AssertionResult wait_for_the_echo(std::string_view echo);

  /// `answer_start_` where it is now that the screen may have scrolled.
  Position answer_start_now() const;

  /// Waits for the end and checks how the program ended and that the
  /// terminal's modes are as they were before it started.
  void expect_end(const ChildEnd& end);

  TerminalSession& session() { return *session_; }
  const EmulatedScreen& screen() const { return session_->screen(); }

  testing::ScopedDirectory directory_;
  std::unique_ptr<TerminalSession> session_;
  int columns_ = 80;
  Position answer_start_{};
  size_t lines_scrolled_at_question_ = 0;
};

}  // namespace decurly::e2e
