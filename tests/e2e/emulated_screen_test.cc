/*
 * Feeds byte strings to an EmulatedScreen and compares cells, rows, cursor, bells and replies with
 * what a terminal should show; the palette mapping is also tested on its own. No program is
 * started, so a failure here concerns the emulation and not a program's output. The screens are
 * local to their tests, and the colour table makes a new one for each case, so no colour or cursor
 * place carries over.
 */
#include "e2e/emulated_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace decurly::e2e {
namespace {

// The colour sequences a terminal program may use for decurly's colours and
// for the cases around them.
constexpr std::string_view kBrightWhite = "\x1b[97m";
constexpr std::string_view kLightCyan = "\x1b[96m";
constexpr std::string_view kYellow = "\x1b[93m";
constexpr std::string_view kLightGrey = "\x1b[37m";
constexpr std::string_view kDefaultForeground = "\x1b[39m";
// Resets all attributes, while the 39 above resets just the foreground; both must lead back to the
// default colour.
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kBoldLightGrey = "\x1b[1;37m";
// The same two parameters in the other order: bold has to brighten a colour that is already set as
// well as one set after it.
constexpr std::string_view kLightGreyThenBold = "\x1b[37;1m";
constexpr std::string_view kIndexedBrightCyan = "\x1b[38;5;14m";
constexpr std::string_view kIndexedOrange = "\x1b[38;5;208m";
constexpr std::string_view kDirectWhite = "\x1b[38;2;255;255;255m";
constexpr std::string_view kDirectOddColour = "\x1b[38;2;1;2;3m";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kAskCursorPosition = "\x1b[6n";
constexpr std::string_view kBell = "\a";

// The sequence takes the line first and counts from 1, as Position does, so the numbers go in
// unchanged.
std::string cursor_to(int line, int column) {
  return "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
}

TEST(PaletteNumberTest, TerminalColoursMapToTextModePaletteNumbers) {
  // Text-mode order: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
  // then the bright ones. The terminal's order has red and blue the other way round.
  constexpr int kPaletteForTerminalIndex[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                                8, 12, 10, 14, 9, 13, 11, 15};
  for (int index = 0; index < 16; ++index) {
    EXPECT_EQ(palette_number_for_terminal_colour(index), kPaletteForTerminalIndex[index])
        << "terminal colour " << index;
  }
  // 16 is the first index past the palette and 255 the last a 256-colour sequence can name.
  EXPECT_EQ(palette_number_for_terminal_colour(16), palette::kNotInPalette);
  EXPECT_EQ(palette_number_for_terminal_colour(255), palette::kNotInPalette);
}

TEST(EmulatedScreenTest, CellsReportTheColourTheSequenceChose) {
  struct Case {
    std::string sequence;
    int palette_number;
    int terminal_colour;
  };
  const Case kCases[] = {
      {std::string(kBrightWhite), palette::kBrightWhite, 15},
      {std::string(kLightCyan), palette::kLightCyan, 14},
      {std::string(kYellow), palette::kYellow, 11},
      {std::string(kLightGrey), palette::kLightGrey, 7},
      {"", palette::kDefault, -1},
      {std::string(kYellow) + std::string(kDefaultForeground), palette::kDefault, -1},
      {std::string(kYellow) + std::string(kResetAttributes), palette::kDefault, -1},
      // Bold makes colours 0 to 7 bright, as on xterm.
      {std::string(kBoldLightGrey), palette::kBrightWhite, 15},
      {std::string(kLightGreyThenBold), palette::kBrightWhite, 15},
      {std::string(kIndexedBrightCyan), palette::kLightCyan, 14},
      {std::string(kIndexedOrange), palette::kNotInPalette, 208},
      {std::string(kDirectWhite), palette::kBrightWhite, 15},
      {std::string(kDirectOddColour), palette::kNotInPalette, -2},
  };
  for (const Case& c : kCases) {
    // PrintToString escapes the ESC byte, so a failure message shows the sequence instead of
    // colouring the output.
    SCOPED_TRACE(::testing::PrintToString(c.sequence));
    EmulatedScreen screen(25, 80);
    // A colour shows up in a cell once a character is written with it, hence the "X".
    screen.feed(c.sequence + "X");
    const Cell cell = screen.cell(1, 1);
    EXPECT_EQ(cell.text, "X");
    EXPECT_EQ(cell.foreground, c.palette_number);
    EXPECT_EQ(cell.terminal_colour, c.terminal_colour);
  }
}

TEST(EmulatedScreenTest, ColoursChangeOnlyTheCellsWrittenAfterThem) {
  EmulatedScreen screen(25, 80);
  screen.feed(std::string(kBrightWhite) + "Ab" + std::string(kLightCyan) + "C");
  EXPECT_EQ(screen.cell(1, 1).foreground, palette::kBrightWhite);
  EXPECT_EQ(screen.cell(1, 2).foreground, palette::kBrightWhite);
  EXPECT_EQ(screen.cell(1, 3).foreground, palette::kLightCyan);
  EXPECT_EQ(screen.cell(1, 4).text, " ");
}

TEST(EmulatedScreenTest, WrapsOnlyWhenACharacterFollowsTheLastColumn) {
  EmulatedScreen screen(25, 80);
  screen.feed(std::string(80, 'x'));
  EXPECT_EQ(screen.cursor(), (Position{1, 80}));
  EXPECT_EQ(screen.row(2), "");

  screen.feed("y");
  EXPECT_EQ(screen.row(1), std::string(80, 'x'));
  EXPECT_EQ(screen.row(2), "y");
  EXPECT_EQ(screen.cursor(), (Position{2, 2}));
}

TEST(EmulatedScreenTest, ScrollingKeepsTheLinesThatLeaveTheTop) {
  EmulatedScreen screen(25, 80);
  for (int number = 1; number <= 30; ++number) screen.feed(std::to_string(number) + "\r\n");
  EXPECT_EQ(screen.scrolled_off(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(screen.row(1), "7");
  EXPECT_EQ(screen.row(24), "30");
  EXPECT_EQ(screen.row(25), "");
  EXPECT_EQ(screen.cursor(), (Position{25, 1}));
}

TEST(EmulatedScreenTest, TextIsUtf8AndPlacesCountCellsNotBytes) {
  EmulatedScreen screen(25, 80);
  screen.feed("\u00e9\u20ac\u2591X  end ");
  EXPECT_EQ(screen.cell(1, 1).text, "\u00e9");
  EXPECT_EQ(screen.cell(1, 3).text, "\u2591");
  EXPECT_EQ(screen.row(1), "\u00e9\u20ac\u2591X  end");
  // The three characters before "X" take 2 + 3 + 3 bytes, so it is found at byte 8 but stands in
  // column 4.
  EXPECT_EQ(screen.find("X"), (Position{1, 4}));
  EXPECT_EQ(screen.find("end"), (Position{1, 7}));
  // Blanks at the end of a line count for a search, not for the row.
  EXPECT_TRUE(screen.shows("end "));
  // Two blanks separate "X" and "end" on the screen, and a search does not fold them into one.
  EXPECT_FALSE(screen.shows("X end"));
  EXPECT_EQ(screen.find("absent"), std::nullopt);
}

TEST(EmulatedScreenTest, SequencesSplitAcrossReadsAreJoined) {
  EmulatedScreen screen(25, 80);
  // The cuts fall inside a colour sequence, between the two bytes of "é", twice inside the
  // three-byte "░" and before the last byte of a four-byte character.
  screen.feed("\x1b[9");
  screen.feed("7mA\xc3");
  screen.feed("\xa9\xe2");
  // Still one byte short, so the two bytes gathered so far must be held back again.
  screen.feed("\x96");
  screen.feed("\x91\xf0\x9f\x98");
  screen.feed("\x80!");
  EXPECT_EQ(screen.cell(1, 1).foreground, palette::kBrightWhite);
  // The emoji is two cells wide; its right half adds no text, so "!" follows it directly.
  EXPECT_EQ(screen.row(1), "A\u00e9\u2591\U0001F600!");
}

TEST(EmulatedScreenTest, CountsBellsAnswersQueriesAndTracksTheCursor) {
  EmulatedScreen screen(25, 80);
  // The query comes last so that its answer reports the place the cursor was moved to.
  screen.feed(std::string(kBell) + std::string(kBell) + std::string(kHideCursor) + cursor_to(3, 5) +
              std::string(kAskCursorPosition));
  EXPECT_EQ(screen.bell_count(), 2);
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor(), (Position{3, 5}));
  EXPECT_EQ(screen.take_replies(), "\x1b[3;5R");
  // The first call emptied the replies, so the same answer is not handed out twice.
  EXPECT_EQ(screen.take_replies(), "");
}

TEST(EmulatedScreenTest, DumpShowsTheLinesUpToTheCursorWithTheirNumbers) {
  EmulatedScreen screen(25, 80);
  screen.feed("hello\r\n\r\n  x");
  const std::string dump = screen.dump();
  EXPECT_NE(dump.find("cursor at line 3 column 4"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" 1 |hello|\n 2 ||\n 3 |  x|\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(" 4 |"), std::string::npos) << dump;
}

TEST(EmulatedScreenTest, RefusesPlacesOutsideTheScreen) {
  EmulatedScreen screen(10, 40);
  // One step past the last line, then one past the last column; the corner cell (10, 40) further
  // down must still be accepted.
  EXPECT_THROW(screen.cell(11, 1), std::out_of_range);
  EXPECT_THROW(screen.cell(1, 41), std::out_of_range);
  EXPECT_THROW(screen.row(0), std::out_of_range);
  EXPECT_NO_THROW(screen.cell(10, 40));
}

}  // namespace
}  // namespace decurly::e2e
