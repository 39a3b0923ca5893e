/*
 * Checks the splitting of console output by comparing whole step lists, so a missing, extra or
 * misplaced step fails as surely as a wrong value. No console is needed, since the steps are plain
 * data.
 */
#include "platform/win32/console_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decurly {
namespace {

using Kind = ConsoleStep::Kind;

ConsoleStep text(std::string_view bytes) { return {Kind::kText, bytes}; }
ConsoleStep foreground(int attribute) { return {Kind::kForeground, {}, attribute}; }

TEST(ConsoleSteps, TheFourColoursAreTheirPaletteNumbers) {
  struct Case {
    const char* sequence;
    int attribute;
  };
  const Case cases[] = {
      {"\x1b[0;97;40m", 15}, {"\x1b[0;96;40m", 11},   {"\x1b[0;93;40m", 14},
      {"\x1b[0;37;40m", 7},  {"\x1b[0;34;40m", 1},    {"\x1b[0;31;40m", 4},
      {"\x1b[0;30;40m", 0},  {"\x1b[0;5;92;40m", 10},  // blink: no such mark on Windows
  };
  for (const Case& c : cases) {
    // The + 1 leaves out the ESC, so that a failure message does not colour the terminal it is
    // printed on.
    EXPECT_EQ(console_steps(c.sequence), std::vector<ConsoleStep>{foreground(c.attribute)})
        << c.sequence + 1;
  }
}

// Text is flushed only at a sequence: CR, LF and BS stay inside one text step, while the lone
// space between two cursor moves becomes a step of its own.
TEST(ConsoleSteps, TextBetweenTheSequencesAndTheCursorMoves) {
  const std::string bytes =
      "\x1b[0;97;40m Removing: \x1b[0;96;40mIN.TXT\r\nab\b \b\x1b[A\x1b[80G \x1b[80G\a\x1b[0m";
  const std::vector<ConsoleStep> expected = {
      foreground(15),
      text(" Removing: "),
      foreground(11),
      text("IN.TXT\r\nab\b \b"),
      {Kind::kCursorUp, {}, 0},
      {Kind::kCursorToColumn, {}, 80},
      text(" "),
      {Kind::kCursorToColumn, {}, 80},
      text("\a"),
      {Kind::kOwnColours, {}, 0},
  };
  // The text steps are views into `bytes`, which therefore has to outlive this comparison.
  EXPECT_EQ(console_steps(bytes), expected);
}

TEST(ConsoleSteps, PlainTextAndOddSequences) {
  EXPECT_EQ(console_steps(""), std::vector<ConsoleStep>{});
  EXPECT_EQ(console_steps("\xE2\x95\x94 text"),
            std::vector<ConsoleStep>{text("\xE2\x95\x94 text")});
  // An unknown sequence goes; an escape without "[" and a cut-off sequence
  // stay text.
  EXPECT_EQ(console_steps("a\x1b[2Jb"), (std::vector<ConsoleStep>{text("a"), text("b")}));
  EXPECT_EQ(console_steps("a\x1bZ"), std::vector<ConsoleStep>{text("a\x1bZ")});
  // The scan stops before flushing "a", so the letter and the unfinished sequence arrive as one
  // step, not two.
  EXPECT_EQ(console_steps("a\x1b[0;9"), std::vector<ConsoleStep>{text("a\x1b[0;9")});
}

}  // namespace
}  // namespace decurly
