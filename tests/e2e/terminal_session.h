#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/child_end.h"
#include "e2e/emulated_screen.h"
#include "e2e/terminal_modes.h"

namespace decurly::e2e {

/// Long enough for a loaded CI machine, short enough that a failed wait
/// still ends a test well under ten seconds.
inline constexpr std::chrono::milliseconds kDefaultWait{5000};

/// What to run, and in what kind of terminal.
struct SessionOptions {
  /// argv[0] is the program: a path, or a name looked up in the PATH below.
  std::vector<std::string> argv{};
  /// Changes to the fresh environment of `child_environment`: "NAME=value"
  /// sets, a bare "NAME" removes (TERM=xterm-256color and LC_ALL=C.UTF-8 by default).
  std::vector<std::string> environment{};
  /// Where the program starts; empty keeps the test's own directory.
  std::filesystem::path working_directory{};
  int lines = 25;
  int columns = 80;
};

/// One program running in a pseudo-terminal of its own, the way it runs in a
/// user's terminal window: the terminal is its controlling terminal and its
/// standard input, output and error; Ctrl+C typed into it raises SIGINT.
/// Everything the program writes is kept (`raw_output`) and shown on an
/// emulated screen of the same size (`screen`), which also answers the
/// program's queries (cursor position) as a terminal would.
///
/// Output is read, and the program's end noticed, only inside `send_keys`,
/// the waits and `read_pending_output`; the screen, `raw_output` and
/// `child_end` show what was known by then.
///
/// Typical use:
///   TerminalSession session({.argv = {DECURLY_BINARY, "in.txt", "out.txt"},
///                            .working_directory = scratch.path()});
///   ASSERT_TRUE(session.wait_for_text("(Y/n)? "));
///   session.send_keys("y\r");
///   ASSERT_TRUE(session.wait_for_exit());
///   EXPECT_EQ(session.child_end(), ChildEnd::exited_with(0));
///   EXPECT_EQ(session.terminal_modes(), session.modes_at_start());
///
/// Terminal modes: `modes_at_start` is taken before the program starts and
/// `terminal_modes` can be read at any time, also after the program ended,
/// so a test sees whether the program gave the terminal back as it found it.
/// (A test may instead run `sh -c 'program; stty -a'` and read the screen.)
///
/// The program starts with every signal at its default action and none
/// blocked, whatever the test process inherited, and with no descriptor but
/// the terminal. It is the leader of a new session, so its process group is
/// orphaned: the kernel discards SIGTSTP, SIGTTIN and SIGTTOU sent to it
/// while their action is the default (stop).
class TerminalSession {
 public:
  /// Starts the program. Throws std::runtime_error when it cannot be
  /// started (no such program, no such working directory).
  explicit TerminalSession(SessionOptions options);
  /// Kills the program's process group with SIGKILL if it is still running.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  /// Types `bytes` as they stand ("Y\r", "\x7f", "\x1b[D", a lone "\x1b",
  /// Ctrl+C as "\x03"), in one write as far as the terminal takes them, so an
  /// escape sequence arrives whole. Output is read meanwhile, so a program
  /// that echoes cannot block. Two calls are two writes, yet a program may
  /// still read both at once: to send a lone Escape followed by more keys,
  /// wait for the Escape's effect in between. Keys typed before the program
  /// has switched its terminal to raw mode are echoed by the terminal itself.
  /// Throws std::runtime_error when the keys cannot be delivered in time.
  void send_keys(std::string_view bytes);

  /// Closes the terminal's master side, as closing a terminal window does:
  /// the kernel hangs the terminal up, so the program's reads of it end, and
  /// sends SIGHUP to the program, which leads the terminal's session. Output
  /// not read by then is lost; the screen keeps what it showed. Afterwards
  /// no keys can be sent and `terminal_modes` throws.
  void hang_up();

  /// Resizes the terminal, as dragging a window's corner does: the screen
  /// takes the new size, and the kernel sends SIGWINCH to the program.
  void resize(int lines, int columns);

  /// Sends `signal_number` to the program itself (not its group), as `kill` does.
  /// Throws std::logic_error when the program has already ended.
  void send_signal(int signal_number);

  /// Reads output until the screen shows `text` on one line (see
  /// EmulatedScreen::shows). Fails at once when the program has ended and
  /// its output is all read, else after `timeout`; the message holds the
  /// screen and the last bytes received.
  ::testing::AssertionResult wait_for_text(std::string_view text,
                                           std::chrono::milliseconds timeout = kDefaultWait);
  /// As `wait_for_text`, for any condition; `what` names it in the message.
  ::testing::AssertionResult wait_until(const std::function<bool()>& condition,
                                        std::string_view what,
                                        std::chrono::milliseconds timeout = kDefaultWait);
  /// Reads output until the program has ended and its output is all read,
  /// that is until no process holds the terminal open any more (a program
  /// that leaves a background process behind does not end here).
  ::testing::AssertionResult wait_for_exit(std::chrono::milliseconds timeout = kDefaultWait);

  /// Reads the output that has arrived (up to 256 KiB), without waiting.
  void read_pending_output();

  const EmulatedScreen& screen() const { return screen_; }
  /// Every byte received from the terminal, in order (line ends as the
  /// terminal sends them: "\n" written by the program arrives as "\r\n").
  const std::string& raw_output() const { return raw_output_; }
  /// Empty while the program runs.
  const std::optional<ChildEnd>& child_end() const { return child_end_; }
  pid_t pid() const { return pid_; }

  /// The terminal's modes now.
  TerminalModes terminal_modes() const;
  /// The bytes typed into the terminal that the program has not read yet.
  int unread_input() const;
  /// The terminal's modes just before the program started.
  const TerminalModes& modes_at_start() const { return modes_at_start_; }

 private:
  // Reaps the program if it has ended, without waiting.
  void notice_the_end();
  // Waits at most `longest` for output, or just that long once it has ended.
  void wait_for_activity(std::chrono::milliseconds longest);
  ::testing::AssertionResult failure(std::string_view what, std::string_view why) const;

  int master_ = -1;
  pid_t pid_ = -1;
  EmulatedScreen screen_;
  std::string raw_output_;
  std::string replies_to_send_;
  bool output_ended_ = false;
  std::optional<ChildEnd> child_end_;
  TerminalModes modes_at_start_;
};

}  // namespace decurly::e2e
