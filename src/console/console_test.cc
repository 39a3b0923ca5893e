/*
 * Checks the console byte for byte: a Console writes to a RecordingDevice, and the recorded bytes
 * are compared with strings worked out by hand, along with the cursor column, the pauses and the
 * number of writes. The tests build their own device and console, so colour, column and deferred
 * wrap start afresh. Within a test, `take()` hands over the bytes so far and forgets them, which
 * separates the set-up from the step under test. Only the break request lives outside the console;
 * a test that raises it must leave it cleared, or a later `write_text_piece` would end in a
 * RunEnd.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/break_request.h"
#include "console/palette.h"
#include "console/shown_lines.h"
#include "core/failure.h"
#include "support/recording_device.h"

namespace decurly {
namespace {

using testing::kBell;
using testing::kBrightWhite;
using testing::kLightCyan;
using testing::kLightGrey;
using testing::kResetColour;
using testing::kYellow;
using testing::RecordingDevice;

// The palette and SGR order their hues differently: palette 1 is SGR colour 4, so 30 + 4 = 34, and
// palette 12 is 8 + 4, where palette 4 is SGR 1, so 90 + 1 = 91. With the blink mark, palette 30
// is 14 + 16 and gives "5;93", and palette 16 is black, "5;30".
constexpr std::string_view kBlue = "\x1b[0;34;40m";
constexpr std::string_view kBrown = "\x1b[0;33;40m";
constexpr std::string_view kLightRed = "\x1b[0;91;40m";
constexpr std::string_view kBlinkingYellow = "\x1b[0;5;93;40m";
constexpr std::string_view kBlinkingBlack = "\x1b[0;5;30;40m";

// No colour and no terminal: line breaks are a bare LF and no escape sequence is mixed in, so
// expected strings hold just the text and "\n".
ConsoleTraits plain(int width = 80) {
  return {.colour = false, .utf8 = false, .terminal = false, .width = width};
}
// Line breaks are CR LF here, the first character brings a colour sequence even when no colour was
// set, and cursor movement lets an erase climb to the line above.
ConsoleTraits coloured_terminal(int width = 80) {
  return {.colour = true, .utf8 = true, .terminal = true, .cursor_movement = true, .width = width};
}

// A string_view has no `+` with a string or a literal, so the sequences are copied into strings
// before the expected bytes are joined.
std::string str(std::string_view view) { return std::string(view); }

// The rows cover the four named colours, two dark ones whose SGR number differs from the palette
// number, a bright one, and both ends of the blinking half that differ most: 16 (black) and 30
// (yellow).
TEST(ConsoleColour, EachPaletteNumberSendsItsSequenceBeforeTheNextCharacter) {
  struct Case {
    int palette_number;
    std::string_view sequence;
  } const cases[] = {
      {palette::kBrightWhite, kBrightWhite},
      {palette::kLightCyan, kLightCyan},
      {palette::kYellow, kYellow},
      {palette::kLightGrey, kLightGrey},
      {1, kBlue},
      {6, kBrown},
      {12, kLightRed},
      {30, kBlinkingYellow},
      {16, kBlinkingBlack},
  };
  // A new console for each row: an attribute that is already shown is not sent again, and light
  // grey, the starting attribute, is sent only because nothing has been shown yet.
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, coloured_terminal());
    console.set_foreground_colour(c.palette_number);
    EXPECT_EQ(device.bytes(), "") << "a colour alone shows nothing yet";
    console.write_text_piece("x");
    EXPECT_EQ(device.bytes(), str(c.sequence) + "x") << "palette number " << c.palette_number;
  }
}

// What counts is the attribute last sent, not the last call. Bright white is replaced before a
// character uses it and leaves no trace; the second light cyan equals what the terminal already
// shows, so "b" and "c" stand side by side in the expected bytes.
TEST(ConsoleColour, SequencesOnlyWhenTheAttributeChanges) {
  RecordingDevice device;
  Console console(device, coloured_terminal());
  console.write_text_piece("a");  // the attribute starts as light grey on black
  console.set_foreground_colour(palette::kBrightWhite);
  console.set_foreground_colour(palette::kLightCyan);  // set and never used: nothing
  console.write_text_piece("b");
  console.set_foreground_colour(palette::kLightCyan);
  console.write_text_piece("c");
  console.end_the_line();
  console.set_foreground_colour(palette::kYellow);
  console.end_the_line();  // a line end shows no attribute
  console.write_text_piece("");
  console.write_text_piece("d");
  EXPECT_EQ(device.bytes(),
            str(kLightGrey) + "a" + str(kLightCyan) + "bc\r\n\r\n" + str(kYellow) + "d");
}

// Palette 31 is included so that the blink mark, too, stays out of the bytes. `reset_colour` sends
// nothing either, because no colour was ever sent.
TEST(ConsoleColour, ColourOffSendsNoSequenceAtAll) {
  RecordingDevice device;
  Console console(device, plain());
  for (int palette_number : {15, 11, 14, 7, 31}) {
    console.set_foreground_colour(palette_number);
    console.write_text_piece("ab");
  }
  console.reset_colour();
  EXPECT_EQ(device.bytes(), "ababababab");
}

TEST(ConsoleColour, NumbersOutsideThePaletteFailWithError5) {
  RecordingDevice device;
  Console console(device, coloured_terminal());
  // 32 and -1 lie just outside the range 0 to 31.
  for (int palette_number : {32, 255, -1}) {
    try {
      console.set_foreground_colour(palette_number);
      // Reached only when the call did not throw; without it, a number wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << palette_number << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error_number, 5);
      EXPECT_EQ(failure.location, Location::kNone);
    }
  }
  // Both ends of the range must be taken: an exception here would fail the test. No character
  // follows, so no bytes are expected.
  console.set_foreground_colour(0);
  console.set_foreground_colour(31);
  EXPECT_EQ(device.bytes(), "");
}

TEST(ConsoleColour, ResetOnlyAfterAColourWasSent) {
  RecordingDevice device;
  Console console(device, coloured_terminal());
  console.set_foreground_colour(palette::kYellow);
  console.reset_colour();
  EXPECT_EQ(device.take(), "") << "nothing was shown in colour";
  console.write_text_piece("x");
  console.reset_colour();
  EXPECT_EQ(device.take(), str(kYellow) + "x" + str(kResetColour));
  // The reset changes what the terminal shows but not the current attribute, which is still
  // yellow. The console therefore has to forget what it last sent, or "y" would appear in the
  // terminal's own colours.
  console.write_text_piece("y");
  EXPECT_EQ(device.take(), str(kYellow) + "y") << "after a reset the attribute is sent again";
}

// Each case puts the cursor in `column` of an 80-column console, writes a
// piece of `length` characters and then ends the line.
TEST(ConsoleFitRule, PiecesThatDoNotFitStartOnTheNextLine) {
  // A piece fits when column + length - 1 is at most 80. From column 40, 41 characters end in
  // column 80 and stay; 45 would end in 84 and move down whole. 81 fit on no line, so moving them
  // gains nothing: 41 fill the line and 40 follow. In the same way 160 split into 41, 80 and 39.
  // Where a piece ends exactly in column 80, the line end sends two breaks, the deferred wrap and
  // its own.
  struct Case {
    const char* what;
    int column;
    int length;
    std::string expected;  // after the cursor was put in place; "b" for each character
  } const cases[] = {
      {"45 from column 40 go to the next line", 40, 45, "\n" + std::string(45, 'b') + "\n"},
      {"41 from column 40 end in column 80; the line end leaves an empty line", 40, 41,
       std::string(41, 'b') + "\n\n"},
      {"40 from column 40 fit", 40, 40, std::string(40, 'b') + "\n"},
      {"81 are longer than a line: they start at the cursor and wrap", 40, 81,
       std::string(41, 'b') + "\n" + std::string(40, 'b') + "\n"},
      {"120 from column 1 wrap once", 1, 120,
       std::string(80, 'b') + "\n" + std::string(40, 'b') + "\n"},
      {"80 from column 1 fill the line exactly", 1, 80, std::string(80, 'b') + "\n\n"},
      {"2 from column 80 go to the next line", 80, 2, "\nbb\n"},
      {"1 in column 80 fits", 80, 1, "b\n\n"},
      {"160 from column 40 wrap twice", 40, 160,
       std::string(41, 'b') + "\n" + std::string(80, 'b') + "\n" + std::string(39, 'b') + "\n"},
      {"an empty piece writes nothing", 40, 0, "\n"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, plain(80));
    // `column - 1` characters leave the cursor in `column`; for column 1 that is an empty piece.
    // The ASSERT stops the test if the start is off, since the expected strings hold only from
    // there.
    console.write_text_piece(std::string(c.column - 1, 'a'));
    ASSERT_EQ(console.column(), c.column);
    device.take();
    console.write_text_piece(std::string(c.length, 'b'));
    console.end_the_line();
    EXPECT_EQ(device.bytes(), c.expected) << c.what;
    EXPECT_EQ(console.column(), 1);
  }
}

// "12345678" leaves two cells of ten. As a text piece, "? ab" would move down whole, since four
// characters fit on a line of their own; at the cursor, "? " fills columns 9 and 10 and "ab"
// wraps, which leaves the cursor in column 3.
TEST(ConsoleFitRule, WriteAtCursorNeverMovesThePiece) {
  RecordingDevice device;
  Console console(device, plain(10));
  console.write_text_piece("12345678");
  console.write_at_cursor("? ab");
  EXPECT_EQ(device.bytes(), "12345678? \nab");
  EXPECT_EQ(console.column(), 3);
}

TEST(ConsoleWrap, TheWrapAfterColumnWIsSentOnlyBeforeMoreOutput) {
  RecordingDevice device;
  Console console(device, coloured_terminal(10));
  console.set_foreground_colour(palette::kBrightWhite);
  console.write_text_piece("0123456789");
  EXPECT_EQ(device.take(), str(kBrightWhite) + "0123456789") << "no line break yet";
  EXPECT_TRUE(console.wrap_pending());
  EXPECT_EQ(console.column(), 1);
  console.beep();
  console.set_foreground_colour(palette::kLightCyan);
  EXPECT_EQ(device.take(), str(kBell)) << "a beep or a colour does not send the wrap";
  // The order of the bytes matters: the new attribute goes out ahead of the deferred line break,
  // and the character after both.
  console.write_text_piece("ab");
  EXPECT_EQ(device.take(), str(kLightCyan) + "\r\nab")
      << "the wrap goes out before the next character";
  EXPECT_FALSE(console.wrap_pending());
  EXPECT_EQ(console.column(), 3);
}

// Runs of printable ASCII go in at once: a long text with other bytes in
// it wraps at every width as it does one character at a time.
TEST(ConsoleWrap, ALongTextWrapsAsItDoesCharacterByCharacter) {
  // Control bytes and bytes from 80h cut the printable runs into pieces of different lengths, and
  // 200 "x" in a row cross even the widest line, 80, at least twice. That puts the ends of runs
  // and the ends of lines in many positions relative to each other.
  const std::string text = "plain words\x01 then \x81\xe1more{plain}\x7f" + std::string(200, 'x') +
                           "\t end" + std::string(79, 'y');
  // At width 1 every character fills its line, so a wrap is deferred after each one.
  for (const int width : {1, 2, 7, 80}) {
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (utf8 ? ", UTF-8" : ""));
      const ConsoleTraits traits{.colour = true, .utf8 = utf8, .terminal = true, .width = width};
      RecordingDevice whole;
      Console at_once(whole, traits);
      at_once.write_at_cursor(text);
      // If the text ended in the last column, its wrap is still deferred and absent from the
      // bytes. One more character forces it out, so a difference in that state shows up in the
      // comparison.
      at_once.write_at_cursor("!");
      RecordingDevice single;
      Console one_by_one(single, traits);
      for (const char c : text) one_by_one.write_at_cursor(std::string(1, c));
      one_by_one.write_at_cursor("!");
      EXPECT_EQ(whole.bytes(), single.bytes());
      EXPECT_EQ(at_once.column(), one_by_one.column());
    }
  }
}

// How a test shows lines many at a time: from their bytes, or from what
// was made of them ahead of time.
enum class Showing { kFromTheLines, kMadeAhead, kMadeForAnotherWidth };

// The lines of a file shown on SCRN: go many at a time: the same bytes as
// a text piece and a line end for each, from wherever the cursor stood, in
// every kind of console, and in a few large writes; made ahead of time on
// another thread, the same again, and from the lines themselves when the
// cursor is not in column 1 or the width is no longer the one they were
// made for.
TEST(ConsoleShownLines, TheSameBytesAsPieceByPieceInFewWrites) {
  // About 104,000 bytes, more than the 64 KiB of `kGatheredAtMost`, so this text cannot go out as
  // one gathered write and the sending in between is exercised too.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "line " + std::to_string(i) + " of a file\r\n";
  struct Case {
    const char* what;
    std::string before;  // written first, at the cursor
    std::string lines;
  } const cases[] = {
      {"many short lines", "", many},
      {"after a piece: the first line by the fit rule", "report head", many},
      {"after a piece that ends in column W", std::string(30, '-'), "next\r\n"},
      {"empty lines first: the colour comes with the first character", "",
       "\r\n\r\n\r\nthen text\r\n\r\n"},
      {"only empty lines", "", "\r\n\r\n"},
      {"lines at the width and about it", "",
       std::string(29, 'a') + "\r\n" + std::string(30, 'b') + "\r\n" + std::string(31, 'c') +
           "\r\n" + std::string(60, 'd') + "\r\n" + std::string(95, 'e') + "\r\n"},
      {"control bytes and bytes from 80h", "",
       std::string("\x01\x1b[31m\x07\x00\n\x7f\x80\xe1\xff end\r\n", 18) + std::string(40, '\xdb') +
           "\r\n"},
      {"a last line without its line end", "", "first\r\nlast, and longer than thirty"},
  };
  for (const Case& c : cases) {
    for (const bool utf8 : {false, true}) {
      for (const bool terminal : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (utf8 ? ", UTF-8" : "") +
                     (terminal ? ", terminal" : ""));
        const ConsoleTraits traits{
            .colour = terminal, .utf8 = utf8, .terminal = terminal, .width = 30};
        for (const Showing showing :
             {Showing::kFromTheLines, Showing::kMadeAhead, Showing::kMadeForAnotherWidth}) {
          SCOPED_TRACE(static_cast<int>(showing));
          RecordingDevice piece_by_piece;
          Console one_by_one(piece_by_piece, traits);
          RecordingDevice together;
          Console many_at_once(together, traits);
          // Made ahead as another thread makes them, in the shape taken
          // before the conversion, or in one that no longer holds.
          ScreenShape made_for = many_at_once.shape_for_lines();
          // The lines are now made for 31 columns while the console has 30. Sent as they are, they
          // would wrap one character late, so the console has to notice the other shape and start
          // from the lines themselves.
          if (showing == Showing::kMadeForAnotherWidth) ++made_for.width;
          // The buffer is first given the upper bound for this many bytes in this shape.
          // `show_lines_from_column_1` returns the end of what it wrote, and the distance from the
          // start becomes the real size.
          std::string made(shown_bytes_at_most(c.lines.size(), made_for), '\0');
          made.resize(static_cast<std::size_t>(
              show_lines_from_column_1(c.lines, made_for, made.data()) - made.data()));
          // Both consoles get the same start. Yellow is set but not yet shown, so its sequence
          // must come with the first character of the lines, even when empty lines precede it.
          for (Console* console : {&one_by_one, &many_at_once}) {
            console->write_text_piece(c.before);
            console->set_foreground_colour(palette::kYellow);
          }
          // Line by line: up to each CR, which takes the LF after it along.
          for (std::string_view rest = c.lines; !rest.empty();) {
            // Without a CR, `find` gives npos; taking the smaller of that and the size makes the
            // rest of the text the last line. It also keeps `line_end + 2` from overflowing below.
            // For "first\r\nlast", line_end is 5 and 7 bytes are dropped, which leaves "last".
            const std::size_t line_end = std::min(rest.find('\r'), rest.size());
            one_by_one.write_text_piece_unchecked(rest.substr(0, line_end));
            one_by_one.end_the_line();
            rest.remove_prefix(std::min(rest.size(), line_end + 2));
          }
          // The text written beforehand made a write of its own, which must not count against the
          // limit.
          const int writes_before = together.writes();
          if (showing == Showing::kFromTheLines) {
            many_at_once.show_lines_unchecked(c.lines);
          } else {
            many_at_once.show_made_lines_unchecked(c.lines, made, made_for);
          }
          EXPECT_EQ(together.bytes(), piece_by_piece.bytes());
          // One write, plus one for each full 64 KiB sent. The 5000 short lines make roughly
          // 100,000 bytes, so two writes are allowed; the small cases must manage with one.
          EXPECT_LE(together.writes() - writes_before,
                    1 + static_cast<int>(together.bytes().size() / Console::kGatheredAtMost));
          // Equal bytes so far do not prove an equal state. One more character brings out a
          // differing column, deferred wrap or attribute.
          for (Console* console : {&one_by_one, &many_at_once}) console->write_text_piece("!");
          EXPECT_EQ(together.bytes(), piece_by_piece.bytes()) << "the cursor where it was";
        }
      }
    }
  }
}

// Width 5 gives both kinds of break in one run: the one after "abc" is a line end, the one after
// "abcde" a wrap, and both must use the same bytes.
TEST(ConsoleLineEnd, CrLfOnATerminalLfElsewhere) {
  for (bool terminal : {true, false}) {
    RecordingDevice device;
    Console console(device, {.colour = false, .utf8 = false, .terminal = terminal, .width = 5});
    console.write_text_piece("abc");
    console.end_the_line();
    console.write_text_piece("abcdefg");
    const std::string line_break = terminal ? "\r\n" : "\n";
    EXPECT_EQ(device.bytes(), "abc" + line_break + "abcde" + line_break + "fg");
  }
}

TEST(ConsoleLineEnd, AnUnfinishedLineIsEndedOnceAndAFinishedOneNotAtAll) {
  struct Case {
    const char* what;
    std::string before;
    std::string expected;
  } const cases[] = {
      {"mid-line", "abc", "\n"},
      {"at the start of a line", "", ""},
      {"after a deferred wrap", "abcde", "\n"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, plain(5));
    console.write_text_piece(c.before);
    device.take();
    console.end_an_unfinished_line();
    EXPECT_EQ(device.take(), c.expected) << c.what;
    console.end_an_unfinished_line();
    EXPECT_EQ(device.take(), "") << c.what << ": now at the start of a line";
  }
}

TEST(ConsoleCharacters, CodePage437BytesShowAsTheirGlyphsInUtf8) {
  // The bytes of a converted line ("SCRN:"), not a name typed by the user.
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = true, .terminal = true, .width = 80});
  // The length 10 is given because the text ends in a NUL, at which a plain literal would be cut
  // off. "A" is added separately, since "\x00A" would be read as one hexadecimal escape.
  console.write_text_piece_unchecked(std::string("\x01\x1b\r\n\x07\x7f\x81\xe1\xff\x00", 10) + "A");
  EXPECT_EQ(device.bytes(), "☺←♪◙•⌂üß\u00a0 A");
  EXPECT_EQ(console.column(), 12) << "one column per byte, however many bytes its glyph takes";
}

TEST(ConsoleCharacters, TypedTextShowsAsUtf8InUtf8AndCountsScreenColumns) {
  // The cursor moves by screen columns, not by bytes or characters: the two CJK characters take
  // six bytes but four columns, so with ".TXT" the cursor reaches 9. Each invalid byte gets its
  // own U+FFFD of one column, so the cut-off "\xe2\x82" gives two and the encoded surrogate
  // "\xed\xa0\x80" three. The literal with the C1 control is split because "\x9b1" would be one
  // escape.
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
    int column_after;  // from column 1, on a line of 80
  } const cases[] = {
      {"accented letters", "CAF\xc3\xa9-\xc3\xa4.TXT", "CAF\xc3\xa9-\xc3\xa4.TXT", 11},
      {"CJK, two columns each", "\xe6\x96\x87\xe6\x9b\xb8.TXT", "\xe6\x96\x87\xe6\x9b\xb8.TXT", 9},
      {"a combining mark, no column", "E\xcc\x81.TXT", "E\xcc\x81.TXT", 6},
      {"ESC and other controls", "\x1b[31m\x07\r.TXT", "\uFFFD[31m\uFFFD\uFFFD.TXT", 12},
      {"a C1 control",
       "A\xc2\x9b"
       "1m",
       "A\uFFFD"
       "1m",
       5},
      {"invalid UTF-8, byte by byte", "\xff\xc3(\xe2\x82.\xed\xa0\x80",
       "\uFFFD\uFFFD(\uFFFD\uFFFD.\uFFFD\uFFFD\uFFFD", 10},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", 6},
      {"a character past U+10FFFF", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", 5},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, {.colour = false, .utf8 = true, .terminal = true, .width = 80});
    console.write_text_piece(c.text);
    EXPECT_EQ(device.bytes(), c.shown) << c.what;
    EXPECT_EQ(console.column(), c.column_after) << c.what;
  }
}

TEST(ConsoleFitRule, TypedTextFitsByScreenColumns) {
  // The two halves rule out the wrong ways to count. After "abcd", nine bytes would not fit in the
  // six cells left, but six columns do. After "abcde", three characters would fit in the five
  // cells left, but six columns do not.
  const std::string kCjk = "\xe6\x96\x87";  // one character, two columns
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = true, .terminal = false, .width = 10});
  console.write_text_piece("abcd");
  console.write_text_piece(kCjk + kCjk + kCjk);  // six columns: fits in 5 to 10
  EXPECT_EQ(device.take(), "abcd" + kCjk + kCjk + kCjk);
  EXPECT_TRUE(console.wrap_pending()) << "the piece ends exactly in column 10";
  console.end_the_line();
  device.take();
  console.write_text_piece("abcde");
  console.write_text_piece(kCjk + kCjk + kCjk);  // six columns from column 6: moves down
  EXPECT_EQ(device.take(), "abcde\n" + kCjk + kCjk + kCjk);
  EXPECT_EQ(console.column(), 7);
}

// On five columns, "abc" and one wide character fill the first line. Two more take four columns of
// the second; the next needs two cells and finds one, so column 5 stays empty and the break comes
// early. The last one leaves the cursor in column 3.
TEST(ConsoleWrap, AWideCharacterNeverSplitsAcrossLines) {
  const std::string kCjk = "\xe6\x96\x87";
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = true, .terminal = false, .width = 5});
  // Eleven columns, longer than a line: no fit rule, it wraps where it must.
  console.write_text_piece("abc" + kCjk + kCjk + kCjk + kCjk);
  EXPECT_EQ(device.bytes(), "abc" + kCjk + "\n" + kCjk + kCjk + "\n" + kCjk);
  EXPECT_EQ(console.column(), 3);
  console.end_the_line();
  device.take();
  console.write_text_piece("abcd" + kCjk + kCjk + kCjk);  // column 5 left: the first moves down
  EXPECT_EQ(device.bytes(), "abcd\n" + kCjk + kCjk + "\n" + kCjk);
}

TEST(ConsoleCharacters, WithoutUtf8OnlyPrintableAsciiGoesOut) {
  RecordingDevice device;
  Console console(device, plain(80));
  // "~" (7Eh) is the last byte shown as itself and 7Fh the first after it to become "?". The
  // "[31m" after ESC is ordinary text and stays.
  console.write_text_piece_unchecked("a\x1b[31m\x81\x7f~\t");
  EXPECT_EQ(device.bytes(), "a?[31m??~?");
}

TEST(ConsoleCharacters, ATextCannotDriveTheTerminal) {
  // A file name or a "SCRN:" line full of control bytes: none reaches the
  // terminal raw, so the only ESC and CR are the console's own.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (bool utf8 : {true, false}) {
    RecordingDevice device;
    Console console(device, {.colour = false, .utf8 = utf8, .terminal = true, .width = 64});
    console.write_text_piece_unchecked(every_byte);
    for (char byte : device.bytes()) {
      // Where char is signed, bytes from 80h are negative and would pass for control codes below
      // 20h; the unsigned value keeps the UTF-8 bytes of glyphs out of the test.
      const auto code = static_cast<unsigned char>(byte);
      if (code < 0x20 || code == 0x7f) {
        // Colour is off, so even the console has no reason to send ESC, and only the line breaks
        // of the wraps may appear.
        EXPECT_TRUE(byte == '\r' || byte == '\n')
            << "utf8 " << utf8 << ": raw control byte " << int(code);
      }
    }
    std::size_t line_breaks = 0;
    for (std::size_t at = 0; (at = device.bytes().find("\r\n", at)) != std::string::npos; at += 2) {
      ++line_breaks;
    }
    EXPECT_EQ(line_breaks, 3u) << "256 bytes on 64 columns: three wraps sent, the fourth deferred";
  }
}

// The pause does not depend on the terminal, so without one two beeps still wait twice while
// sending nothing. Colour is on, but no character is shown, so no sequence appears.
TEST(ConsoleBeep, BellOnATerminalAndTheEightTickPauseAlways) {
  for (bool terminal : {true, false}) {
    RecordingDevice device;
    Console console(device, {.colour = true, .utf8 = true, .terminal = terminal, .width = 80});
    console.beep();
    console.beep();
    EXPECT_EQ(device.bytes(), terminal ? "\a\a" : "");
    EXPECT_EQ(device.pauses(), (std::vector<int>{8, 8}));
  }
}

TEST(ConsoleBreak, APendingBreakEndsTheRunBeforeAPieceIsWritten) {
  RecordingDevice device;
  Console console(device, coloured_terminal());
  console.set_foreground_colour(palette::kYellow);
  // The request is raised after the colour was set but before it was shown: the run must end ahead
  // of the colour sequence as well as the text, hence the empty bytes below.
  note_break_request();
  try {
    console.write_text_piece(" a piece ");
    ADD_FAILURE() << "the piece was written";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_status, kExitBreak);
  }
  EXPECT_EQ(device.bytes(), "");
  EXPECT_FALSE(break_requested()) << "acting on the request clears it";
}

TEST(ConsoleBreak, OnlyTextPiecesLookAtTheFlag) {
  RecordingDevice device;
  Console console(device, plain(80));
  note_break_request();
  console.end_the_line();
  console.beep();
  console.set_foreground_colour(palette::kLightGrey);
  console.write_text_piece_unchecked("line");
  console.write_at_cursor("? ");
  EXPECT_EQ(device.bytes(), "\nline? ");
  EXPECT_TRUE(break_requested());
  // The request outlives this console. Left raised, it would end the next `write_text_piece` of
  // another test.
  clear_break_request();
}

// The line editor's erase on a 10-column console: the cursor's way back
// and the column the console believes in afterwards.
TEST(ConsoleErase, ThePreviousCellIsBlankedAndTheCursorStaysOnIt) {
  const std::string kUp = "\x1b[A";
  const std::string kToColumn10 = "\x1b[10G";
  // `erases_before` brings the console into the state to be measured. In the last row "x" stands
  // in column 1 of the second line; the first erase removes it, and the measured one must climb to
  // column 10 above. While a wrap is deferred the cursor is still on the upper line, so no step up
  // is sent, and a BS would leave the very cell to be blanked.
  struct Case {
    const char* what;
    std::string before;
    int erases_before;
    std::string expected;
    int column_after;
  } const cases[] = {
      {"inside a line", "abc", 0, "\b \b", 3},
      {"from column 2", "a", 0, "\b \b", 1},
      {"while the wrap after column 10 is deferred", "0123456789", 0,
       kToColumn10 + " " + kToColumn10, 10},
      {"from column 1, after the wrap went out", "0123456789x", 1,
       kUp + kToColumn10 + " " + kToColumn10, 10},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, coloured_terminal(10));
    console.write_at_cursor(c.before);
    for (int erase = 0; erase < c.erases_before; ++erase) console.erase_previous_cell();
    device.take();
    console.erase_previous_cell();
    EXPECT_EQ(device.take(), c.expected) << c.what;
    EXPECT_EQ(console.column(), c.column_after) << c.what;
    EXPECT_FALSE(console.wrap_pending()) << c.what;
    // No line break and no cursor movement may come before "Z", not even in column 10, which shows
    // that the column the console believes in is the cell just blanked.
    console.write_at_cursor("Z");
    EXPECT_EQ(device.take(), "Z") << c.what << ": the next character goes into the blanked cell";
  }
}

TEST(ConsoleErase, EchoAfterEraseInColumnWDefersTheWrapAgain) {
  RecordingDevice device;
  ConsoleTraits traits = coloured_terminal(10);
  // With colour off, the only sequences in the expected bytes are those of the erase.
  traits.colour = false;
  Console console(device, traits);
  console.write_at_cursor("0123456789");
  console.erase_previous_cell();
  console.write_at_cursor("Z");
  EXPECT_TRUE(console.wrap_pending());
  // "Z" fills column 10 a second time, so the line end sends two breaks again: the deferred wrap
  // and its own.
  console.end_the_line();
  EXPECT_EQ(device.bytes(), "0123456789\x1b[10G \x1b[10GZ\r\n\r\n");
}

// Without cursor movement (TERM=dumb) an erase that would need it shows
// the line again, shorter, on a fresh line: only characters go out.
TEST(ConsoleErase, WithoutCursorMovementTheLineIsDrawnAgainInstead) {
  // "Q? 0123456" is ten characters, so the wrap is deferred: the console breaks the line and draws
  // nine characters anew. With "x" added, the first erase empties the second line; the cursor
  // already stands on a fresh line, so the second erase draws the nine characters without a break.
  struct Case {
    const char* what;
    std::string before;
    int erases_before;
    std::string expected;
  } const cases[] = {
      {"inside a line", "Q? abc", 0, "\b \b"},
      {"while the wrap after column 10 is deferred", "Q? 0123456", 0, "\r\nQ? 012345"},
      {"from column 1, after the wrap went out", "Q? 0123456x", 1, "Q? 012345"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, {.colour = false, .utf8 = false, .terminal = true, .width = 10});
    // The line is built from a text piece and characters at the cursor, as a prompt is, so the
    // redraw has to put both kinds together again.
    console.write_text_piece(c.before.substr(0, 1));
    console.write_at_cursor(c.before.substr(1));
    for (int erase = 0; erase < c.erases_before; ++erase) console.erase_previous_cell();
    device.take();
    console.erase_previous_cell();
    EXPECT_EQ(device.take(), c.expected) << c.what;
    console.write_at_cursor("Z");
    console.end_the_line();
    EXPECT_EQ(device.take().find('\x1b'), std::string::npos) << c.what;
  }
}

TEST(ConsoleChange, ANewWidthHoldsForTheFitRuleAndTheWrapFromThenOn) {
  RecordingDevice device;
  Console console(device, plain(20));
  // The narrower width is only reported here; the next `write_text_piece` picks it up before it
  // applies the fit rule. "0123456789ABC" would fit on 20 columns but wraps at 10, and after
  // "ABCxyz" four cells are left, too few for the eight characters that follow.
  device.change = {.resized = true, .columns = 10};
  console.write_text_piece("0123456789ABC");  // longer than a line of 10: wraps
  console.write_text_piece("xyz");            // fits the rest of the second line
  console.write_text_piece("12345678");       // does not: a line of its own
  EXPECT_EQ(device.bytes(), "0123456789\nABCxyz\n12345678");
  EXPECT_EQ(console.traits().width, 10);
}

TEST(ConsoleChange, ACursorBeyondANarrowerLineStandsAtItsEnd) {
  RecordingDevice device;
  Console console(device, plain(20));
  // Fifteen characters put the cursor in column 16, which a line of 10 does not have. The console
  // then treats the line as full, with its wrap deferred, so "x" starts a new line.
  console.write_text_piece("0123456789ABCDE");
  device.change = {.resized = true, .columns = 10};
  console.take_change();
  EXPECT_TRUE(console.wrap_pending());
  console.write_at_cursor("x");
  EXPECT_EQ(device.bytes(), "0123456789ABCDE\nx");
}

// The question with the answer typed so far, again: after a stop from the
// start of the line the shell left the cursor on, after a resize on a
// fresh line, each piece in its colour and with the fit rule at the width
// now; the cursor ends behind the answer.
TEST(ConsoleChange, TheLineIsDrawnAgainInItsColoursAtTheWidthNow) {
  const std::string question = " Overwrite existing OUT.TXT (Y/n)";
  // The question has 33 characters; with "? " and "ab" that makes 37, so the cursor ends in column
  // 38. On 20 columns the question is longer than a line and wraps after 20; the other 13 and the
  // four after them make 17, hence column 18. A reported width of 0 leaves the 80 columns as they
  // were.
  struct Case {
    const char* what;
    bool after_a_stop;
    int columns;
    std::string expected;
  } const cases[] = {
      {"after a stop", true, 0, "\r" + str(kYellow) + question + "? " + str(kBrightWhite) + "ab"},
      {"after a resize", false, 20,
       "\r\n" + str(kYellow) + question.substr(0, 20) + "\r\n" + question.substr(20) + "? " +
           str(kBrightWhite) + "ab"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, coloured_terminal());
    // This line is finished, so it must not appear in the redraw.
    console.write_text_piece("head");
    console.end_the_line();
    console.set_foreground_colour(14);
    console.write_text_piece(question);
    console.write_at_cursor("? ");
    console.set_foreground_colour(15);
    console.write_at_cursor("abc");
    // The erased "c" must also go from the text kept for the redraw, or it would come back on the
    // screen.
    console.erase_previous_cell();
    device.take();
    device.reset_meanwhile = true;  // as a stop does
    device.change = {.continued = c.after_a_stop, .resized = !c.after_a_stop, .columns = c.columns};
    console.take_change();
    console.draw_the_line_again(c.after_a_stop);
    EXPECT_EQ(device.take(), c.expected) << c.what;
    EXPECT_EQ(console.column(), c.after_a_stop ? 38 : 18) << c.what;
  }
}

TEST(ConsoleColour, TheConsoleSaysWhenItsColourIsShownAndHowToResetIt) {
  RecordingDevice device;
  Console console(device, coloured_terminal());
  console.set_foreground_colour(11);
  EXPECT_FALSE(device.colour_is_shown) << "a colour set and not used shows nothing";
  console.write_text_piece("a");
  EXPECT_TRUE(device.colour_is_shown);
  EXPECT_EQ(device.colour_reset, kResetColour);
  // The attribute has not changed since "a", so the console would normally send nothing before
  // "b". The device's word that a reset was written in the meantime makes it send light cyan
  // again.
  device.reset_meanwhile = true;  // a stop wrote the reset
  device.take();
  console.write_text_piece("b");
  EXPECT_EQ(device.take(), str(kLightCyan) + "b") << "the colour is shown again";
  console.reset_colour();
  EXPECT_FALSE(device.colour_is_shown);
}

TEST(ConsoleWidth, ANonPositiveWidthFallsBackTo80) {
  RecordingDevice device;
  Console console(device, plain(0));
  EXPECT_EQ(console.traits().width, 80);
  // 81 characters are one more than a line of 80, so the position of the break shows that the wrap
  // really uses the fallback width and not just that `traits()` reports it.
  console.write_text_piece(std::string(81, 'x'));
  EXPECT_EQ(device.bytes(), std::string(80, 'x') + "\nx");
}

}  // namespace
}  // namespace decurly
