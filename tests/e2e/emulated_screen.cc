/*
 * Turns the raw output bytes of a program into a screen that can be queried for text, colours and
 * cursor places, with libvterm as the terminal. Bytes enter through feed, which holds back an
 * unfinished UTF-8 character and writes the rest to libvterm. During that write libvterm calls the
 * static functions of Emulator, which collect replies, bells, cursor visibility and scrolled-off
 * lines in that struct. Visible text is not cached: the readers fetch cells from libvterm on
 * demand. Places count from 1 here and from 0 in libvterm, so they are shifted where the two meet.
 */
#include "e2e/emulated_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace decurly::e2e {

namespace {

// libvterm marks the right half of a double-width character with this value.
constexpr std::uint32_t kRightHalfOfWideCharacter = 0xFFFFFFFF;

// The lead byte holds the top bits and the number of bytes; the following bytes carry six bits
// apiece. U+20AC becomes E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 0x02 and the last
// six 0x2C.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The characters of one cell; "" for the right half of a wide character,
// which takes no room of its own in a line's text.
std::string cell_text(const VTermScreenCell& cell) {
  // Tested before the loop, which would otherwise encode the marker as if it were a code point.
  if (cell.chars[0] == kRightHalfOfWideCharacter) return "";
  // A never-written cell must still fill its column, or the text to its right would move left.
  if (cell.chars[0] == 0) return " ";
  std::string text;
  // A cell can hold a base character with combining marks after it; the list ends at a zero or
  // when the array is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    append_utf8(text, cell.chars[i]);
  }
  return text;
}

// How many bytes at the end of `bytes` begin a UTF-8 character that the
// next read will complete.
size_t incomplete_utf8_tail(std::string_view bytes) {
  // A UTF-8 character has at most four bytes, so the lead byte of an unfinished one is among the
  // last three.
  const size_t checked = std::min<size_t>(bytes.size(), 3);
  for (size_t back = 1; back <= checked; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = (byte & 0xE0) == 0xC0   ? 2
                          : (byte & 0xF0) == 0xE0 ? 3
                          : (byte & 0xF8) == 0xF0 ? 4
                                                  : 1;
    // For "A\xE2\x96" the lead byte E2 is found at back = 2 and needs three bytes, so 2 are held
    // back. Once \x91 has arrived it is found at back = 3, the character is complete and the
    // result is 0.
    return length > back ? back : 0;
  }
  return 0;
}

std::string without_trailing_blanks(std::string text) {
  const auto last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace

int palette_number_for_terminal_colour(int terminal_index) {
  // cell() passes -2 for a direct colour outside the palette; the negative check turns it into
  // kNotInPalette.
  if (terminal_index < 0 || terminal_index > 15) return palette::kNotInPalette;
  // The terminal counts red as 1 and blue as 4, the text-mode palette the
  // other way round; green (2) and brightness (8) sit in the same place.
  const int red = terminal_index & 1;
  const int blue = (terminal_index >> 2) & 1;
  // For 11 (0b1011) red is 1 and blue 0: the kept bits give 10, red adds 4, and the result is 14.
  // Swapping two bits is its own inverse, so 14 gives 11.
  return (terminal_index & 0b1010) | (red << 2) | blue;
}

std::ostream& operator<<(std::ostream& out, const Position& position) {
  return out << "line " << position.line << " column " << position.column;
}

// libvterm's callbacks receive the address of this struct, so it must not move; behind the
// unique_ptr it stays put when the EmulatedScreen is moved. `screen` and `state` belong to
// `terminal` and go with it. The struct does not free the terminal itself: its owner has to call
// vterm_free first.
struct EmulatedScreen::Emulator {
  VTerm* terminal = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  int lines = 0;
  int columns = 0;
  std::string replies;
  std::string incomplete_character;
  int bells = 0;
  bool cursor_visible = true;
  std::vector<std::string> scrolled_off;

  static void on_output(const char* bytes, size_t length, void* user) {
    static_cast<Emulator*>(user)->replies.append(bytes, length);
  }
  static int on_bell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
  }
  static int on_termprop(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) {
      static_cast<Emulator*>(user)->cursor_visible = value->boolean != 0;
    }
    return 1;
  }
  // Copies the text while the call lasts, since the line is leaving the screen and cannot be read
  // from it later.
  static int on_push_line(int columns, const VTermScreenCell* cells, void* user) {
    std::string text;
    for (int column = 0; column < columns; ++column) text += cell_text(cells[column]);
    static_cast<Emulator*>(user)->scrolled_off.push_back(without_trailing_blanks(text));
    return 1;
  }

  // Line `line` from 1, every cell included, so that searches see the
  // blanks at its end; `columns_at` gets the column of each byte's cell.
  std::string padded_row(int line, std::vector<int>* columns_at = nullptr) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{line - 1, column - 1}, &cell);
      const std::string characters = cell_text(cell);
      text += characters;
      // One entry per byte, so a byte offset in the text leads straight to a column: "é" in column
      // 1 and "X" in column 2 give {1, 1, 2}. The right half of a wide character adds no entry.
      if (columns_at != nullptr) columns_at->insert(columns_at->end(), characters.size(), column);
    }
    return text;
  }
};

EmulatedScreen::EmulatedScreen(int lines, int columns) : emulator_(std::make_unique<Emulator>()) {
  // Checked before vterm_new, because the destructor does not run when a constructor throws and
  // would not free the terminal.
  if (lines < 1 || columns < 1) throw std::invalid_argument("a screen needs at least one cell");
  Emulator& e = *emulator_;
  e.lines = lines;
  e.columns = columns;
  e.terminal = vterm_new(lines, columns);
  if (e.terminal == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(e.terminal, 1);
  vterm_output_set_callback(e.terminal, &Emulator::on_output, &e);
  e.screen = vterm_obtain_screen(e.terminal);
  e.state = vterm_obtain_state(e.terminal);
  // Static because libvterm keeps the pointer to this table instead of copying it.
  static const VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &Emulator::on_termprop,
      .bell = &Emulator::on_bell,
      .resize = nullptr,
      .sb_pushline = &Emulator::on_push_line,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(e.screen, &kCallbacks, &e);
  vterm_screen_reset(e.screen, 1);
  // After the reset, which would set it back.
  vterm_state_set_bold_highbright(e.state, 1);
}

EmulatedScreen::~EmulatedScreen() {
  // A moved-from object has no emulator, hence the first check.
  if (emulator_ && emulator_->terminal != nullptr) vterm_free(emulator_->terminal);
}

EmulatedScreen::EmulatedScreen(EmulatedScreen&&) noexcept = default;
// Written out because a defaulted move would drop the old Emulator without freeing its terminal.
// Without the self-check, assigning an object to itself would free the terminal it goes on using.
EmulatedScreen& EmulatedScreen::operator=(EmulatedScreen&& other) noexcept {
  if (this != &other) {
    if (emulator_ && emulator_->terminal != nullptr) vterm_free(emulator_->terminal);
    emulator_ = std::move(other.emulator_);
  }
  return *this;
}

void EmulatedScreen::feed(std::string_view bytes) {
  // libvterm starts every write with a fresh UTF-8 decoder and shows a
  // character split between two reads as two replacement characters; a
  // program that writes byte by byte splits them often. The start of such a
  // character waits here for the rest.
  std::string joined = std::exchange(emulator_->incomplete_character, {});
  joined.append(bytes);
  // After "A\xC3" one byte is held back and "A" is written; a following "\xA9" is joined to it and
  // goes out as a whole "é". Escape sequences need no such care, as libvterm's parser keeps its
  // state between writes.
  const size_t held_back = incomplete_utf8_tail(joined);
  emulator_->incomplete_character = joined.substr(joined.size() - held_back);
  vterm_input_write(emulator_->terminal, joined.data(), joined.size() - held_back);
}

std::string EmulatedScreen::take_replies() { return std::exchange(emulator_->replies, {}); }

int EmulatedScreen::lines() const { return emulator_->lines; }

int EmulatedScreen::columns() const { return emulator_->columns; }

void EmulatedScreen::resize(int lines, int columns) {
  if (lines < 1 || columns < 1) throw std::invalid_argument("a screen needs at least one cell");
  vterm_set_size(emulator_->terminal, lines, columns);
  // lines() and padded_row go by these numbers, so they must change together with libvterm's size.
  emulator_->lines = lines;
  emulator_->columns = columns;
}

std::string EmulatedScreen::row(int line) const {
  if (line < 1 || line > lines()) throw std::out_of_range("no such line on the screen");
  return without_trailing_blanks(emulator_->padded_row(line));
}

std::vector<std::string> EmulatedScreen::rows() const {
  std::vector<std::string> all;
  for (int line = 1; line <= lines(); ++line) all.push_back(row(line));
  return all;
}

bool EmulatedScreen::shows(std::string_view text) const { return find(text).has_value(); }

std::optional<Position> EmulatedScreen::find(std::string_view text) const {
  for (int line = 1; line <= lines(); ++line) {
    std::vector<int> columns_at;
    const std::string padded = emulator_->padded_row(line, &columns_at);
    const auto at = padded.find(text);
    if (at != std::string::npos) return Position{line, columns_at[at]};
  }
  return std::nullopt;
}

Cell EmulatedScreen::cell(int line, int column) const {
  if (line < 1 || line > lines() || column < 1 || column > columns()) {
    throw std::out_of_range("no such cell on the screen");
  }
  VTermScreenCell raw;
  vterm_screen_get_cell(emulator_->screen, VTermPos{line - 1, column - 1}, &raw);
  Cell cell;
  cell.text = cell_text(raw);
  cell.bold = raw.attrs.bold != 0;
  VTermColor colour = raw.fg;
  // Comes first because a default colour also carries an ordinary colour value, which the later
  // branches would report.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    cell.terminal_colour = -1;
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    cell.terminal_colour = colour.indexed.idx;
  } else {
    // A direct colour counts as a palette colour only when it is exactly one.
    cell.terminal_colour = -2;
    for (int index = 0; index < 16; ++index) {
      VTermColor entry;
      vterm_state_get_palette_color(emulator_->state, index, &entry);
      if (vterm_color_is_equal(&entry, &colour)) {
        cell.terminal_colour = index;
        break;
      }
    }
  }
  if (cell.terminal_colour == -1) {
    cell.foreground = palette::kDefault;
  } else {
    cell.foreground = palette_number_for_terminal_colour(cell.terminal_colour);
  }
  return cell;
}

Position EmulatedScreen::cursor() const {
  VTermPos position;
  vterm_state_get_cursorpos(emulator_->state, &position);
  return Position{position.row + 1, position.col + 1};
}

bool EmulatedScreen::cursor_visible() const { return emulator_->cursor_visible; }

int EmulatedScreen::bell_count() const { return emulator_->bells; }

const std::vector<std::string>& EmulatedScreen::scrolled_off() const {
  return emulator_->scrolled_off;
}

std::string EmulatedScreen::dump() const {
  const Position at = cursor();
  // Starts at the cursor's line and looks upward from the bottom for text below it, so blank lines
  // under both are left out.
  int last = at.line;
  for (int line = lines(); line > last; --line) {
    if (!row(line).empty()) {
      last = line;
      break;
    }
  }
  std::ostringstream out;
  out << "screen " << columns() << "x" << lines() << ", cursor at " << at
      << (cursor_visible() ? "" : " (hidden)") << ", " << bell_count() << " bell(s):\n";
  for (int line = 1; line <= last; ++line) {
    // Pads one-digit numbers so that the bars line up; the closing bar shows where the trimmed
    // text ends.
    out << (line < 10 ? " " : "") << line << " |" << row(line) << "|\n";
  }
  return out.str();
}

}  // namespace decurly::e2e
