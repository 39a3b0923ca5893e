#include "console/console.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/break_request.h"
#include "console/code_page_437.h"
#include "console/palette.h"
#include "console/shown_lines.h"
#include "console/typed_text.h"
#include "core/byte_search.h"
#include "core/failure.h"

namespace decurly {
namespace {

/// How many of the first `count` bytes at `text` are printable ASCII (20h
/// to 7Eh), sixteen at a time.
std::size_t printable_ascii_run(const char* text, std::size_t count) {
  std::size_t run = 0;
#if defined(__SSE2__)
  for (; count - run >= 16; run += 16) {
    const unsigned plain = SixteenBytes(text + run).between(0x20, 0x7E).bits();
    if (plain != 0xFFFF) return run + static_cast<std::size_t>(__builtin_ctz(~plain));
  }
#endif
  while (run < count && text[run] >= 0x20 && text[run] <= 0x7E) ++run;
  return run;
}

constexpr int kHighestPaletteNumber = 31;
constexpr int kBlinkMark = 16;
constexpr int kStartPaletteNumber = palette::kLightGrey;  // on black, whatever the screen showed
constexpr int kDefaultWidth = 80;
constexpr int kBeepTicks = 8;

// The SGR colour (0 black ... 7 white) of each of the eight hues of the text
// palette, whose order (blue before red) is the other way round.
constexpr int kSgrHue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string attribute_sequence(int palette_number) {
  const bool blink = palette_number >= kBlinkMark;
  const int colour = palette_number % kBlinkMark;
  const int foreground = (colour < 8 ? 30 : 90) + kSgrHue[colour % 8];
  return std::string("\x1b[0;") + (blink ? "5;" : "") + std::to_string(foreground) + ";40m";
}

std::string column_sequence(int column) { return "\x1b[" + std::to_string(column) + "G"; }

constexpr std::string_view kResetSequence = "\x1b[0m";

}  // namespace

Console::Console(ConsoleDevice& device, ConsoleTraits traits)
    : device_(device), traits_(traits), palette_number_(kStartPaletteNumber) {
  if (traits_.width < 1) traits_.width = kDefaultWidth;
  line_break_ = traits_.terminal ? "\r\n" : "\n";
}

void Console::set_foreground_colour(int palette_number) {
  if (palette_number < 0 || palette_number > kHighestPaletteNumber) {
    fail(error::kBadArgument, Location::kNone);
  }
  palette_number_ = palette_number;
}

void Console::write_text_piece(std::string_view text) {
  act_on_requests_from_outside();
  take_change();
  if (traits_.utf8) {
    write_typed_piece(text);
  } else {
    write_piece(text, /*apply_fit_rule=*/true);
  }
}

void Console::write_typed_piece(std::string_view text) {
  if (text.empty()) return;
  out_.clear();
  const std::vector<TypedCharacter> characters = typed_characters(text);
  std::size_t columns = 0;
  for (const TypedCharacter& character : characters) {
    columns += static_cast<std::size_t>(character.width);
  }
  move_to_fit(columns);
  append_attribute_if_changed();
  for (const TypedCharacter& character : characters) {
    if (character.width == 0) {
      // A combining mark joins the character before it, wherever that is.
      out_ += character.bytes;
      continue;
    }
    // A wide character never splits across lines: with one column left, the
    // terminal moves it to the next line, and so does the count here.
    if (!wrap_pending_ && character.width == 2 && column_ == traits_.width) append_line_break();
    if (wrap_pending_) append_line_break();
    out_ += character.bytes;
    advance(character.width);
  }
  remember(Written::Kind::kTyped, text);
  send();
}

void Console::write_text_piece_unchecked(std::string_view text) {
  write_piece(text, /*apply_fit_rule=*/true);
}

void Console::write_at_cursor(std::string_view text) {
  write_piece(text, /*apply_fit_rule=*/false);
}

void Console::write_piece(std::string_view text, bool apply_fit_rule) {
  if (text.empty()) return;
  out_.clear();
  // A pending wrap puts the cursor in column 1 already, where every piece
  // no longer than a line fits; only a cursor further right moves a piece.
  if (apply_fit_rule) move_to_fit(text.size());
  append_characters(text);
  remember(apply_fit_rule ? Written::Kind::kFitted : Written::Kind::kAtCursor, text);
  send();
}

void Console::remember(Written::Kind kind, std::string_view text) {
  if (kind == Written::Kind::kAtCursor && !line_.empty() && line_.back().kind == kind &&
      line_.back().palette_number == palette_number_) {
    line_.back().text += text;
  } else {
    line_.push_back({palette_number_, kind, std::string(text)});
  }
}

void Console::move_to_fit(std::size_t columns) {
  const auto width = static_cast<std::size_t>(traits_.width);
  if (!wrap_pending_ && static_cast<std::size_t>(column_) + columns - 1 > width &&
      columns <= width) {
    append_line_break();
    line_.clear();  // the piece starts a line of its own
  }
}

void Console::append_characters(std::string_view text) {
  append_attribute_if_changed();
  const auto width = static_cast<std::size_t>(traits_.width);
  for (std::size_t at = 0; at < text.size();) {
    if (wrap_pending_) append_line_break();
    // Printable ASCII shows as itself, one column each: as much of it as the
    // line has room for goes in at once. Lines of a file shown on "SCRN:"
    // are mostly such text.
    const std::size_t room =
        std::min(text.size() - at, width + 1 - static_cast<std::size_t>(column_));
    const std::size_t plain = printable_ascii_run(text.data() + at, room);
    if (plain > 0) {
      out_.append(text, at, plain);
      at += plain;
      advance(static_cast<int>(plain));
    } else {
      out_ += shown_character(static_cast<unsigned char>(text[at]), traits_.utf8);
      ++at;
      advance(1);
    }
  }
}

void Console::advance(int columns) {
  if (column_ + columns - 1 >= traits_.width) {
    // Held back until more output follows: a piece that fills the line
    // exactly must not move the cursor on by itself, and a line end
    // after it must still leave one empty line.
    column_ = traits_.width;
    wrap_pending_ = true;
  } else {
    column_ += columns;
  }
}

void Console::append_line_break() {
  out_ += line_break_;
  column_ = 1;
  wrap_pending_ = false;
}

void Console::append_attribute_if_changed() {
  if (!traits_.colour) return;
  // A stop put the terminal's own colours back meanwhile.
  if (shown_palette_number_ >= 0 && device_.colour_reset_meanwhile()) shown_palette_number_ = -1;
  if (shown_palette_number_ == palette_number_) return;
  out_ += attribute_sequence(palette_number_);
  if (shown_palette_number_ < 0) device_.colour_shown(true, kResetSequence);
  shown_palette_number_ = palette_number_;
}

void Console::erase_previous_cell() {
  if (!line_.empty()) {
    line_.back().text.pop_back();
    if (line_.back().text.empty()) line_.pop_back();
  }
  if (!traits_.cursor_movement && (wrap_pending_ || column_ == 1)) {
    // Only an escape sequence could reach the cell on the line above, or
    // the one in column W while the terminal's wrap is pending: the line
    // shows its shorter self on a fresh line instead.
    draw_the_line_again(/*after_a_stop=*/false);
    return;
  }
  out_.clear();
  const std::string last_column = column_sequence(traits_.width);
  if (wrap_pending_) {
    // The cursor still stands on column W with the terminal's own wrap
    // pending; moving it there explicitly drops that wrap, so the blank
    // lands in column W instead of starting the next line.
    out_ += last_column;
    out_ += ' ';
    out_ += last_column;
    wrap_pending_ = false;
  } else if (column_ == 1) {
    // A backspace does not cross the left margin on most terminals.
    out_ += "\x1b[A";
    out_ += last_column;
    out_ += ' ';
    out_ += last_column;
    column_ = traits_.width;
  } else {
    out_ += "\b \b";
    --column_;
  }
  send();
}

void Console::end_the_line() {
  out_.clear();
  if (wrap_pending_) append_line_break();
  append_line_break();
  line_.clear();
  send();
}

void Console::end_an_unfinished_line() {
  out_.clear();
  // A deferred wrap already counts as the start of the next line: emitting
  // it is enough to get there.
  if (wrap_pending_ || column_ > 1) {
    append_line_break();
    line_.clear();
  }
  send();
}

ConsoleChange Console::take_change() {
  const ConsoleChange change = device_.take_change();
  if (change.columns > 0) take_width(change.columns);
  return change;
}

void Console::take_width(int columns) {
  traits_.width = columns;
  // A cursor beyond the new last column stands at the end of a full line.
  if (column_ > columns) {
    column_ = columns;
    wrap_pending_ = true;
  }
}

void Console::draw_the_line_again(bool after_a_stop) {
  std::vector<Written> written = std::move(line_);
  line_.clear();
  out_.clear();
  if (after_a_stop) {
    out_ += '\r';
    column_ = 1;
    wrap_pending_ = false;
  } else if (wrap_pending_ || column_ > 1) {
    append_line_break();
  }
  send();
  const int palette_number = palette_number_;
  for (const Written& piece : written) {
    palette_number_ = piece.palette_number;
    switch (piece.kind) {
      case Written::Kind::kTyped:
        write_typed_piece(piece.text);
        break;
      case Written::Kind::kFitted:
      case Written::Kind::kAtCursor:
        write_piece(piece.text, piece.kind == Written::Kind::kFitted);
        break;
    }
  }
  palette_number_ = palette_number;
}

void Console::beep() {
  flush_gathered();  // what was gathered comes first
  if (traits_.terminal) device_.write("\a");
  device_.pause_ticks(kBeepTicks);
}

void Console::reset_colour() {
  if (shown_palette_number_ < 0) return;
  flush_gathered();
  device_.write(kResetSequence);
  device_.colour_shown(false, kResetSequence);
  // Anything written later shows its attribute again.
  shown_palette_number_ = -1;
}

int Console::column() const { return wrap_pending_ ? 1 : column_; }

const ConsoleTraits& Console::traits() const { return traits_; }

void Console::show_lines_unchecked(std::string_view lines) { show_lines(lines, std::nullopt); }

ScreenShape Console::shape_for_lines() const {
  return {.width = static_cast<std::size_t>(traits_.width),
          .utf8 = traits_.utf8,
          .line_break = line_break_};
}

void Console::show_made_lines_unchecked(std::string_view lines, std::string_view made,
                                        const ScreenShape& made_for) {
  // The bytes were made for lines from column 1 on a screen of this shape;
  // a line left unfinished before them, or a new width, asks for others.
  const bool made_for_now = !wrap_pending_ && column_ == 1 && made_for == shape_for_lines();
  show_lines(lines, made_for_now ? std::optional(made) : std::nullopt);
}

void Console::show_lines(std::string_view lines, std::optional<std::string_view> made) {
  if (lines.empty()) return;
  // What the lines send goes out together at the end, on a failure too.
  struct Gathering {
    Console& console;
    ~Gathering() {
      console.gathering_ = false;
      console.flush_gathered();
    }
  } const gathering{*this};
  gathering_ = true;
  // Only the first line can start elsewhere than in column 1; the lines
  // after it start there, and are shown many at a time.
  if (wrap_pending_ || column_ != 1) lines = show_first_line(lines);
  if (lines.empty()) return;
  line_.clear();  // each line shown ends: none is left to draw again
  if (traits_.colour) {
    // The attribute goes out just before the first character, which
    // follows any empty lines at the start. Each of them shows as one
    // line break.
    std::size_t empty_lines = 0;
    std::size_t breaks = 0;
    while (empty_lines < lines.size() && lines[empty_lines] == '\r') {
      empty_lines = std::min(lines.size(), empty_lines + 2);
      ++breaks;
    }
    if (made) {
      gather_made(made->substr(0, breaks * line_break_.size()));
      made->remove_prefix(breaks * line_break_.size());
    } else {
      gather_lines_from_column_1(lines.substr(0, empty_lines));
    }
    lines.remove_prefix(empty_lines);
    if (lines.empty()) return;
    out_.clear();
    append_attribute_if_changed();
    send();
  }
  if (made) {
    gather_made(*made);
  } else {
    gather_lines_from_column_1(lines);
  }
}

void Console::gather_made(std::string_view made) {
  // A few bytes join those gathered, to go out in the same write; a large
  // batch of lines goes out from where it was made, with no copy.
  if (gathered_size_ + made.size() <= kGatheredAtMost) {
    if (made.empty()) return;
    std::memcpy(gathered_room(made.size()), made.data(), made.size());
    gathered_size_ += made.size();
    return;
  }
  flush_gathered();
  device_.write(made);
}

std::string_view Console::show_first_line(std::string_view lines) {
  const std::size_t line_end = lines.find('\r');
  write_piece(lines.substr(0, line_end), /*apply_fit_rule=*/true);
  end_the_line();
  if (line_end == std::string_view::npos) return {};
  lines.remove_prefix(std::min(lines.size(), line_end + 2));
  return lines;
}

void Console::gather_lines_from_column_1(std::string_view lines) {
  if (lines.empty()) return;
  const ScreenShape shape = shape_for_lines();
  char* const room = gathered_room(shown_bytes_at_most(lines.size(), shape));
  gathered_size_ += static_cast<std::size_t>(show_lines_from_column_1(lines, shape, room) - room);
}

char* Console::gathered_room(std::size_t count) {
  if (gathered_capacity_ - gathered_size_ < count) {
    const std::size_t capacity =
        std::max({gathered_size_ + count, 2 * gathered_capacity_, kGatheredAtMost});
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (gathered_size_ > 0) std::memcpy(larger.get(), gathered_.get(), gathered_size_);
    gathered_ = std::move(larger);
    gathered_capacity_ = capacity;
  }
  return gathered_.get() + gathered_size_;
}

void Console::send() {
  if (out_.empty()) return;
  if (!gathering_) {
    device_.write(out_);
    return;
  }
  std::memcpy(gathered_room(out_.size()), out_.data(), out_.size());
  gathered_size_ += out_.size();
  if (gathered_size_ >= kGatheredAtMost) flush_gathered();
}

void Console::flush_gathered() {
  if (gathered_size_ == 0) return;
  device_.write(std::string_view(gathered_.get(), gathered_size_));
  gathered_size_ = 0;
}

}  // namespace decurly
