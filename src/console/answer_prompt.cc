#include "console/answer_prompt.h"

#include <chrono>
#include <optional>

#include "console/answer_field.h"
#include "console/break_request.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "core/exit_status.h"
#include "core/failure.h"
#include "platform/key_wait.h"
#include "platform/raw_mode.h"

namespace decurly {
namespace {

// An answer line read from a pipe or a file that ended in CR: if the next
// answer starts with LF, that LF belongs to this CR LF line end.
int fd_after_carriage_return = -1;

struct ByteOrSilence {
  enum class What { kByte, kSilence, kEnd } what;
  unsigned char byte = 0;
};

using Clock = std::chrono::steady_clock;

// Before every wait: a break or stop request ends the run; after a stop or
// a resize a terminal shows the line again with the answer typed so far (a
// stop's shell lines or a resize's reflow may have moved or hidden it).
void look_at_what_came(Console& console, int fd) {
  act_on_requests_from_outside(fd);
  const ConsoleChange change = console.take_change();
  if ((change.continued || change.resized) && console.traits().terminal) {
    console.draw_the_line_again(change.continued && !change.resized);
  }
}

// Waits up to `milliseconds` (-1: without end) for one byte. The wait wakes
// for every signal and never misses one (see `wait_for_input`), and the
// read after it never waits (raw mode, or a pipe that said it has bytes),
// so nothing keeps the prompt from a request that has come. Reading a byte
// at a time leaves whatever follows the answer where it was, for the next
// prompt.
ByteOrSilence next_byte(Console& console, int fd, int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    look_at_what_came(console, fd);
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    switch (wait_for_input(fd, wait)) {
      case InputWait::kWoken:
        continue;
      case InputWait::kGone:
        return {ByteOrSilence::What::kEnd};
      case InputWait::kSilence:
        // Only a wait that found nothing once the time was up: a byte that
        // came in time is taken, however late the prompt looks.
        if (wait == 0) return {ByteOrSilence::What::kSilence};
        continue;
      case InputWait::kReady:
        break;
    }
    unsigned char byte = 0;
    switch (read_one_byte(fd, byte)) {
      case ByteRead::kByte:
        return {ByteOrSilence::What::kByte, byte};
      case ByteRead::kTryAgain:
        continue;
      case ByteRead::kEnd:
        return {ByteOrSilence::What::kEnd};
    }
  }
}

constexpr int kForever = -1;

[[noreturn]] void end_of_input(Console& console) {
  console.end_the_line();
  end_the_run(kExitFailure);
}

void read_keys_from_terminal(Console& console, int fd, LineEditor& editor) {
  KeyDecoder decoder;
  for (;;) {
    const int wait =
        decoder.waiting_for_more() ? static_cast<int>(kLoneEscapeWait.count()) : kForever;
    const ByteOrSilence next = next_byte(console, fd, wait);
    if (next.what == ByteOrSilence::What::kEnd) end_of_input(console);
    if (next.what == ByteOrSilence::What::kSilence) {
      decoder.time_out();
    } else {
      decoder.feed(next.byte);
    }
    while (const std::optional<Key> key = decoder.take_key()) {
      if (editor.take_key(*key)) return;
    }
  }
}

void read_line_from_elsewhere(Console& console, int fd, LineEditor& editor) {
  bool first_byte = true;
  for (;;) {
    const ByteOrSilence next = next_byte(console, fd, kForever);
    if (next.what != ByteOrSilence::What::kByte) end_of_input(console);
    const bool skip_line_feed = first_byte && fd_after_carriage_return == fd && next.byte == '\n';
    first_byte = false;
    fd_after_carriage_return = -1;
    if (skip_line_feed) continue;
    if (next.byte == '\r') fd_after_carriage_return = fd;
    if (next.byte == '\r' || next.byte == '\n') return;
    // Every byte is a character here: a script's answer is not edited.
    editor.take_key(Key::character_key(next.byte));
  }
}

}  // namespace

void no_answer_can_come(Console& console) {
  console.write_at_cursor("? ");
  end_of_input(console);
}

std::string read_an_answer_line(Console& console, int input_fd) {
  LineEditor editor(console);
  {
    // Raw mode before the "? ": a key typed the moment the question shows
    // must reach the editor, not be echoed by the terminal's own line mode.
    RawModeScope raw_mode(input_fd);
    console.write_at_cursor(kQuestionMark);
    if (raw_mode.on()) {
      read_keys_from_terminal(console, input_fd, editor);
    } else {
      read_line_from_elsewhere(console, input_fd, editor);
    }
  }
  console.end_the_line();
  return first_field(editor.line());
}

}  // namespace decurly
