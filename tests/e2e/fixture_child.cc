// Small programs for the harness's own tests, each doing one thing a
// terminal program does:
//   keys        raw mode; prints "ready", then each chunk read as hex ("<1b 5b 44>")
//               until a chunk holds CR; restores the terminal.
//   echo        raw mode; prints "? ", echoes keys, Backspace (127 or 8) erases
//               with "\b \b", Enter ends; restores the terminal and prints
//               "got N bytes: <line>".
//   leave-raw   raw mode, prints "raw", exits without restoring the terminal.
//   ask-cursor  moves the cursor to line 2 column 7, asks for its position
//               (ESC [ 6 n) and prints the answer as "reply: ESC[2;7R".
// Raw mode here is the prompt's kind: no canonical mode, no echo, no CR to
// LF, signals kept so that Ctrl+C raises SIGINT.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kDelete = 0x7f;
constexpr char kBackspace = 0x08;
constexpr char kEscape = 0x1b;

termios original_modes;

void put(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void enter_raw_mode() {
  tcgetattr(STDIN_FILENO, &original_modes);
  termios raw = original_modes;
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~(ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

void leave_raw_mode() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_modes); }

std::string as_hex(std::string_view bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    if (!hex.empty()) hex += ' ';
    hex += pair;
  }
  return hex;
}

int show_keys() {
  enter_raw_mode();
  put("ready\r\n");
  char buffer[64];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    const std::string_view chunk(buffer, static_cast<size_t>(got));
    put("<" + as_hex(chunk) + ">\r\n");
    if (chunk.find(kCarriageReturn) != std::string_view::npos) break;
  }
  leave_raw_mode();
  return 0;
}

int echo_a_line() {
  enter_raw_mode();
  put("? ");
  std::string line;
  char key;
  while (read(STDIN_FILENO, &key, 1) == 1 && key != kCarriageReturn) {
    if (key == kDelete || key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        put("\b \b");
      }
    } else {
      line += key;
      put(std::string_view(&key, 1));
    }
  }
  leave_raw_mode();
  put("\r\ngot " + std::to_string(line.size()) + " bytes: " + line + "\r\n");
  return 0;
}

int leave_raw() {
  enter_raw_mode();
  put("raw\r\n");
  return 0;
}

int ask_cursor() {
  enter_raw_mode();
  put("\x1b[2;7H\x1b[6n");
  std::string reply;
  char byte;
  while (reply.size() < 32 && read(STDIN_FILENO, &byte, 1) == 1) {
    reply += byte;
    if (byte == 'R') break;
  }
  leave_raw_mode();
  std::string shown;
  for (const char c : reply) shown += c == kEscape ? std::string("ESC") : std::string(1, c);
  put("\r\nreply: " + shown + "\r\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "keys") return show_keys();
  if (mode == "echo") return echo_a_line();
  if (mode == "leave-raw") return leave_raw();
  if (mode == "ask-cursor") return ask_cursor();
  std::fprintf(stderr, "usage: %s keys|echo|leave-raw|ask-cursor\n", argv[0]);
  return 2;
}
