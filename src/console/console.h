#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_traits.h"
#include "console/shown_lines.h"

namespace decurly {

/// What happened to the terminal behind the console's back since it last
/// asked: the process was continued after a stop, or the terminal resized.
struct ConsoleChange {
  bool continued = false;
  bool resized = false;
  int columns = 0;  ///< the terminal's width now; 0 when it does not say
};

/// Where the console's bytes go, and how it waits: standard error and the
/// clock in the program, a string and a recorded pause in tests.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void pause_ticks(int ticks) = 0;  ///< wait `ticks` ticks of 18.2 per second
  /// The errno of the first write that could not be made, 0 while every
  /// write went through.
  virtual int first_refusal() const { return 0; }

  /// The changes since the last call; none unless a device can tell.
  virtual ConsoleChange take_change() { return {}; }
  /// The terminal now shows a colour of the console (`reset` gives it its
  /// own colours back), or shows its own colours again. For a way out that
  /// cannot wait for the console (Ctrl+Z, Ctrl+\), which writes `reset`.
  virtual void colour_shown(bool /*shown*/, std::string_view /*reset*/) {}
  /// True when such a way out has written the reset since the colour was shown.
  virtual bool colour_reset_meanwhile() { return false; }
  /// Many lines are to come, in large writes: a device may make room for them.
  virtual void expect_many_lines() {}
};

/// The coloured dialogue: a cursor column of its own, the fit rule and a
/// deferred wrap, so that lines break at the same places on any terminal.
///
/// Every byte the console sends, and nothing else:
///
///   ESC [ 0 ; f ; 40 m       the current attribute: foreground f on black,
///   ESC [ 0 ; 5 ; f ; 40 m   with the blink mark for palette numbers 16 to 31.
///                            f is 30 + c for palette 0-7 and 90 + c for 8-15,
///                            c the SGR colour of the same hue (palette 1 blue
///                            is SGR 4, 3 cyan is 6, 4 red is 1, 6 brown is 3):
///                            15 bright white "ESC[0;97;40m", 11 light cyan
///                            "ESC[0;96;40m", 14 yellow "ESC[0;93;40m",
///                            7 light grey "ESC[0;37;40m". Sent only with
///                            colour on, just before the first character shown
///                            in a new attribute, so a colour set and never
///                            used sends nothing. The leading 0 clears bold,
///                            underline and whatever else the terminal had.
///   ESC [ 0 m                `reset_colour`: the terminal's own colours again.
///   CR LF                    a line end or a wrap on a terminal. CR LF rather
///                            than LF, so the cursor reaches column 1 whether
///                            the terminal's output processing (OPOST, ONLCR)
///                            is on or off; with ONLCR on, the CR CR LF that
///                            the terminal then sees looks the same.
///   LF                       a line end or a wrap elsewhere (a log file or a
///                            pipe reads best with plain LF lines).
///   BEL                      `beep` on a terminal.
///   BS SP BS                 `erase_previous_cell` inside a line.
///   ESC [ A  ESC [ W G  SP  ESC [ W G
///                            `erase_previous_cell` from column 1 (with cursor
///                            movement; without it, the line is drawn again
///                            on a fresh line instead): up one line,
///                            to column W, blank it, back on it. The last
///                            step also clears the terminal's own pending
///                            wrap, which writing the blank in column W sets.
///   ESC [ W G  SP  ESC [ W G `erase_previous_cell` while a wrap is deferred
///                            (without cursor movement: the wrap, and the line
///                            drawn again on the fresh line).
///   CR                       `draw_the_line_again` after a continue.
///   characters               a message or a name (`write_text_piece`) with a
///                            UTF-8 locale: its UTF-8 characters, U+FFFD for
///                            invalid UTF-8 and control codes. Any other text
///                            with a UTF-8 locale: each byte as one code page
///                            437 glyph in UTF-8 (control codes as their
///                            glyphs). Either way no control byte of a text
///                            ever reaches the terminal. Without a UTF-8
///                            locale: printable ASCII as itself and "?" for
///                            every other byte.
///
/// Wraps are deferred: after a character in column W the console emits
/// nothing more until the next character (the wrap's line break first) or
/// line end (the wrap, then the line end), so a piece that ends exactly in
/// column W followed by `end_the_line` leaves one empty line. The terminal's
/// own pending wrap is cleared by the CR of that line break and never decides
/// anything.
class Console {
 public:
  Console(ConsoleDevice& device, ConsoleTraits traits);

  /// Palette numbers 0 to 31 (16 to 31: colour n - 16 with the blink mark);
  /// decurly uses those of palette.h. The background stays black. A number
  /// outside 0..31 fails with error 5. The attribute starts as light grey
  /// on black.
  void set_foreground_colour(int palette_number);

  /// Acts on a pending break request first (the run ends, nothing written);
  /// then the fit rule, then the characters at the cursor. No line end.
  /// For decurly's messages and the names typed by the user: under a UTF-8
  /// locale the text is read as UTF-8 (see `typed_characters`) and the fit
  /// rule counts screen columns; elsewhere as `write_text_piece_unchecked`.
  void write_text_piece(std::string_view text);

  /// As `write_text_piece`, but does not look at the break flag, and shows
  /// every byte as one character (see below): the converted lines sent to
  /// "SCRN:" and the failure report.
  void write_text_piece_unchecked(std::string_view text);

  /// The characters at the cursor, with wrapping but without the fit rule
  /// and the break test: the prompt's "? " and the echo of typed keys.
  void write_at_cursor(std::string_view text);

  /// The cursor goes back one cell (to column W of the line above from
  /// column 1), that cell is blanked and the cursor stays on it. The cell
  /// must hold a character this console wrote: the line editor's erase.
  void erase_previous_cell();

  /// The cursor goes to column 1 of the next line (a deferred wrap first).
  void end_the_line();

  /// Ends the line unless the cursor is already at its start, so that the
  /// shell's prompt does not run on after the last thing decurly wrote
  /// (the failure report, a prompt cut short). For the end of the run,
  /// after `reset_colour`.
  void end_an_unfinished_line();

  /// Takes the changes the device reports: the new width, from then on, for
  /// the fit rule and the wrap. Returns them, for the prompt to draw its
  /// line again (`write_text_piece` takes the width too, and drops the rest).
  ConsoleChange take_change();

  /// Draws the current line again: everything written since the last line
  /// end, or since the fit rule last started a line, in its colours, the
  /// fit rule applied at the width now. `after_a_stop`: from the start of
  /// the line the cursor is on (a shell ends its lines before it continues
  /// a job); else on a fresh line. The cursor ends where it was, behind the
  /// last character.
  void draw_the_line_again(bool after_a_stop);

  /// BEL on a terminal, then a pause of eight ticks, always.
  void beep();

  /// Gives the terminal back its own colours; called once as the run ends.
  /// Sends nothing unless a colour was sent.
  void reset_colour();

  /// The cursor column, 1 to W; 1 while a wrap is deferred.
  int column() const;
  /// A character went into column W and its wrap has not been emitted yet.
  bool wrap_pending() const { return wrap_pending_; }
  const ConsoleTraits& traits() const;
  /// The errno of the first write the console could not make, 0 if none.
  int first_refusal() const { return device_.first_refusal(); }

  /// Lines, each ending in CR LF, each shown as `write_text_piece_unchecked`
  /// and `end_the_line` show it, the bytes the same; a last line without
  /// CR LF is shown and ended too (a CR takes the byte after it along,
  /// whatever it is). What they send goes out in few writes, all of it
  /// before this returns: the lines of a file shown on "SCRN:".
  void show_lines_unchecked(std::string_view lines);
  /// How the lines that `show_lines_unchecked` shows look now, for another
  /// thread to make their bytes with `show_lines_from_column_1` ahead of
  /// time. The console itself stays on its own thread.
  ScreenShape shape_for_lines() const;
  /// Many lines of a file are to be shown, in large writes (see
  /// `ConsoleDevice::expect_many_lines`).
  void expect_many_lines() { device_.expect_many_lines(); }
  /// As `show_lines_unchecked(lines)`, where `made` is what
  /// `show_lines_from_column_1` made of `lines` in `made_for`: sent as it
  /// is when the cursor stands in column 1 and the console still has that
  /// shape, else the lines are shown from their own bytes.
  void show_made_lines_unchecked(std::string_view lines, std::string_view made,
                                 const ScreenShape& made_for);
  /// While lines are shown, the pieces gathered are sent once this many
  /// bytes are held; lines shown many at a time go out together.
  static constexpr std::size_t kGatheredAtMost = 64 * 1024;

 private:
  // A run of characters written in one attribute, for `draw_the_line_again`.
  struct Written {
    enum class Kind { kTyped, kFitted, kAtCursor };  // how it was written
    int palette_number;
    Kind kind;
    std::string text;
  };

  void write_piece(std::string_view text, bool apply_fit_rule);
  /// `write_piece` with the fit rule for text typed by the user, under a
  /// UTF-8 locale: UTF-8 characters, counted in screen columns.
  void write_typed_piece(std::string_view text);
  /// The fit rule: a line break first when a piece of `columns` columns does
  /// not fit in the rest of the line but fits in a whole one.
  void move_to_fit(std::size_t columns);
  /// Keeps `text` as part of the current line, for `draw_the_line_again`.
  void remember(Written::Kind kind, std::string_view text);
  void take_width(int columns);
  void append_characters(std::string_view text);
  /// The cursor moves on by a character of `columns` columns just written.
  void advance(int columns);
  void append_line_break();
  void append_attribute_if_changed();
  /// `show_lines_unchecked`, or the same from `made` (see
  /// `show_made_lines_unchecked`) once the cursor is known to stand in column 1.
  void show_lines(std::string_view lines, std::optional<std::string_view> made);
  /// Bytes made for the screen, among the gathered ones or, when they are
  /// many, sent as they lie after those.
  void gather_made(std::string_view made);
  /// Shows the first line of `lines` (up to its CR and the byte after it)
  /// piece by piece, and returns what is left.
  std::string_view show_first_line(std::string_view lines);
  /// `show_lines_from_column_1`, into the gathered bytes.
  void gather_lines_from_column_1(std::string_view lines);
  /// Room for `count` more gathered bytes, at the end of those gathered.
  char* gathered_room(std::size_t count);
  void send();
  void flush_gathered();

  ConsoleDevice& device_;
  ConsoleTraits traits_;
  std::string_view line_break_;
  int column_ = 1;                 // where the next character goes, unless a wrap is pending
  bool wrap_pending_ = false;      // a character went into column W; its wrap is not sent yet
  int palette_number_ = 7;         // the current attribute's foreground (and blink mark)
  int shown_palette_number_ = -1;  // the attribute last sent to the terminal; -1: none
  std::string out_;                // bytes of the operation under way, sent in one write
  std::vector<Written> line_;      // what the current line shows, from its start
  bool gathering_ = false;         // what operations send is gathered, and sent together
  std::unique_ptr<char[]> gathered_;
  std::size_t gathered_size_ = 0;
  std::size_t gathered_capacity_ = 0;
};

}  // namespace decurly
