/*
 * Feeds keys to a LineEditor and checks the buffer it keeps against the bytes its Console hands to
 * a recording device. The step table compares those bytes literally, while the two tests after it
 * replay them on a SmallScreen and look at the resulting picture. That screen keeps its cursor
 * between calls, so output has to be shown once and in order, from the prompt on. The last two
 * tests cover the limit of the buffer and keys without a printable character.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/keys.h"
#include "support/recording_device.h"

namespace decurly {
namespace {

using testing::RecordingDevice;

using testing::ch;
using testing::kBackspace;
using testing::kEnter;
using testing::kEscape;
using testing::kLeft;
using testing::kNoCharacter;

const std::string kErase = "\b \b";
const std::string kUp = "\x1b[A";
const std::string kToColumn10 = "\x1b[10G";

// A terminal screen as decurly's console drives it: printable ASCII, CR,
// LF, BS, cursor up, cursor to a column, and the pending wrap of a
// character written in the last column. Enough to see what the editor
// leaves behind.
class SmallScreen {
 public:
  SmallScreen(int width, int height) : width_(width), rows_(height, std::string(width, ' ')) {}

  void show(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const char byte = bytes[at];
      if (byte == '\r') {
        column_ = 1, wrap_pending_ = false;
      } else if (byte == '\n') {
        ++row_;
      } else if (byte == '\b') {
        if (column_ > 1) --column_;
        wrap_pending_ = false;
      } else if (byte == '\x1b') {
        // The final letter ends the sequence, and the parameter starts after ESC and the bracket:
        // for ESC [10G, `end` is at + 4 and the two bytes from at + 2 give 10. Cursor up comes
        // without a parameter, so only G converts it.
        const auto end = bytes.find_first_of("AG", at);
        const std::string parameter(bytes.substr(at + 2, end - at - 2));
        if (bytes[end] == 'A') row_ = std::max(0, row_ - 1);
        if (bytes[end] == 'G') column_ = std::stoi(parameter);
        wrap_pending_ = false;
        at = end;
      } else {
        // The wrap happens only now that another character follows; filling the last column leaves
        // the cursor on its row.
        if (wrap_pending_) column_ = 1, ++row_, wrap_pending_ = false;
        rows_.at(row_)[column_ - 1] = byte;
        if (column_ == width_) {
          wrap_pending_ = true;
        } else {
          ++column_;
        }
      }
    }
  }
  std::string row(int index) const { return rows_.at(index); }
  int row() const { return row_; }
  int column() const { return column_; }
  bool wrap_pending() const { return wrap_pending_; }

 private:
  int width_;
  std::vector<std::string> rows_;
  int row_ = 0;
  // Counted from 1, unlike row_, as the cursor sequences count; hence the column_ - 1 when a cell
  // is written.
  int column_ = 1;
  bool wrap_pending_ = false;
};

ConsoleTraits ten_columns() {
  return {.colour = false, .utf8 = false, .terminal = true, .cursor_movement = true, .width = 10};
}

// The steps share one editor, so each builds on the keys before it. While a wrap is pending the
// console already reports column 1, though the cursor still stands in column 10. So erasing the Y
// needs no cursor up, while erasing the a, after b has forced the wrap, does. The blank written in
// column 10 makes a wrap pending again, and the second move to column 10 cancels it.
TEST(LineEditor, EachKeyEditsTheBufferAndTheScreen) {
  struct Step {
    Key key;
    std::string line;   // the buffer afterwards
    std::string bytes;  // what the key sent to the console
    int column;         // the console's column afterwards
  };
  // The prompt "? " ends in column 9, so the third character wraps.
  const Step steps[] = {
      {kBackspace, "", "", 10},
      {ch('a'), "a", "a", 1},  // in column 10: the wrap waits
      {ch('b'), "ab", "\r\nb", 2},
      {ch('c'), "abc", "c", 3},
      {kLeft, "ab", kErase, 2},
      {kBackspace, "a", kErase, 1},
      {kBackspace, "", kUp + kToColumn10 + " " + kToColumn10, 10},
      {ch('Y'), "Y", "Y", 1},
      {kBackspace, "", kToColumn10 + " " + kToColumn10, 10},
      {ch('N'), "N", "N", 1},
      {ch('\t'), "N\t", "\r\n?", 2},
      {kNoCharacter, std::string("N\t\0", 3), "?", 3},
      {kEscape, "", kErase + kErase + kUp + kToColumn10 + " " + kToColumn10, 10},
      {kEscape, "", "", 10},
  };
  RecordingDevice device;
  Console console(device, ten_columns());
  console.write_text_piece("1234567");
  console.write_at_cursor("? ");
  // Drops the prompt's bytes, so that the first step compares only what its own key sent.
  device.take();
  LineEditor editor(console);
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    EXPECT_FALSE(editor.take_key(step.key));
    EXPECT_EQ(editor.line(), step.line) << "step " << number;
    EXPECT_EQ(device.take(), step.bytes) << "step " << number;
    EXPECT_EQ(console.column(), step.column) << "step " << number;
  }
  EXPECT_TRUE(editor.take_key(kEnter));
  EXPECT_EQ(editor.line(), "");
  EXPECT_EQ(device.take(), "") << "Enter is neither stored nor echoed";
}

TEST(LineEditor, ErasingAcrossLinesLeavesOnlyThePromptOnTheScreen) {
  RecordingDevice device;
  Console console(device, ten_columns());
  console.write_text_piece(" Over (Y/n)");  // 11 characters: wraps after column 10
  console.write_at_cursor("? ");
  LineEditor editor(console);
  // Seven letters fit after the three columns used on row 1 and ten fill row 2, so the seventeenth
  // leaves a wrap pending.
  for (const char byte : std::string("abcdefghijklmnopq")) editor.take_key(ch(byte));
  SmallScreen screen(10, 5);
  screen.show(device.take());
  EXPECT_EQ(screen.row(1), ")? abcdefg");
  EXPECT_EQ(screen.row(2), "hijklmnopq");
  EXPECT_TRUE(screen.wrap_pending());

  // Six erases take l to q off row 2 and leave hijk there, so Escape has to go on across the line
  // break into row 1.
  for (int erased = 0; erased < 6; ++erased) editor.take_key(kBackspace);
  editor.take_key(kEscape);
  screen.show(device.take());
  EXPECT_EQ(screen.row(0), " Over (Y/n");
  EXPECT_EQ(screen.row(1), ")?        ");
  EXPECT_EQ(screen.row(2), "          ");
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), console.column());
  EXPECT_FALSE(screen.wrap_pending());

  editor.take_key(ch('Y'));
  screen.show(device.take());
  EXPECT_EQ(screen.row(1), ")? Y      ");
}

TEST(LineEditor, TheScreenFollowsTheConsoleThroughEveryEdit) {
  // After each key the cursor on the screen is where the console believes,
  // whichever way it got there.
  RecordingDevice device;
  Console console(device, ten_columns());
  console.write_at_cursor("? ");
  LineEditor editor(console);
  SmallScreen screen(10, 8);
  // The first eight letters fill columns 3 to 10, so the first erase meets a pending wrap; later
  // keys cross between rows in both directions before Escape clears the line.
  const std::string keys = "abcdefgh<<ijklmnop<<<<<<<<<<qrstuvwxyz0123<E45";
  for (const char key : keys) {
    editor.take_key(key == '<' ? kBackspace : key == 'E' ? kEscape : ch(key));
    screen.show(device.take());
    const bool pending = console.wrap_pending();
    EXPECT_EQ(screen.wrap_pending(), pending) << "after key " << key;
    // With a wrap pending the two count differently: the screen stays in column 10 while the
    // console says 1.
    EXPECT_EQ(screen.column(), pending ? 10 : console.column()) << "after key " << key;
  }
  EXPECT_EQ(editor.line(), "45");
  EXPECT_EQ(screen.row(0), "? 45      ");
  for (int row = 1; row < 8; ++row)
    EXPECT_EQ(screen.row(row), std::string(10, ' ')) << "row " << row;
}

TEST(LineEditor, A256thCharacterIsNeitherStoredNorShown) {
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = false, .terminal = false, .width = 80});
  LineEditor editor(console);
  for (int typed = 0; typed < 300; ++typed) editor.take_key(ch('x'));
  EXPECT_EQ(editor.line(), std::string(255, 'x'));
  const std::string shown = device.take();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'x'), 255);
  // A key without a character is stored as a zero byte and takes up room too, so a full buffer
  // refuses it as well.
  editor.take_key(kNoCharacter);
  EXPECT_EQ(device.take(), "");
  editor.take_key(kBackspace);
  editor.take_key(ch('y'));
  EXPECT_EQ(editor.line(), std::string(254, 'x') + "y") << "room again after an erase";
}

TEST(LineEditor, AKeyWithoutACharacterShowsAsTheBlankOfCode0) {
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = true, .terminal = true, .width = 80});
  LineEditor editor(console);
  editor.take_key(kNoCharacter);
  editor.take_key(ch('\x1b'));
  EXPECT_EQ(editor.line(), std::string("\0\x1b", 2));
  EXPECT_EQ(device.bytes(), " ←") << "a typed control code shows as its glyph, never raw";
}

}  // namespace
}  // namespace decurly
