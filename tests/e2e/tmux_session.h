#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/child_end.h"
#include "e2e/emulated_screen.h"
#include "e2e/terminal_modes.h"
#include "e2e/terminal_session.h"
#include "support/scoped_directory.h"

namespace decurly::e2e {

/// One program in a tmux window, driven the way a person drives it: keys by
/// `send-keys`, the screen by `capture-pane`. Each session has a tmux server
/// of its own, on a socket in a scratch directory (`tmux -S`), started with a
/// configuration of its own (`-f`), so that neither a user's tmux server nor
/// their ~/.tmux.conf takes part; the server is killed at the end.
///
/// The window is `columns` by `lines` with no status line; the pane stays
/// after the program ends (remain-on-exit) so its end can be read. tmux
/// drops whatever output it has not processed yet when the program ends,
/// so a test that reads the screen after the end keeps the program alive a
/// little longer (`sh -c 'program; sleep 1'`), or waits for the screen
/// while it still runs. TERM in
/// the pane is tmux's (tmux-256color) unless the options set TERM.
///
///   TEST_F(TmuxTest, ...) {
///     TmuxSession tmux({.argv = {DECURLY_BINARY, "in.txt", "out.txt"}, ...});
///     ASSERT_TRUE(tmux.wait_for_text("(Y/n)? "));
///     tmux.send_text("y");
///     tmux.send_key("Enter");
///     ASSERT_TRUE(tmux.wait_for_exit());
///     EXPECT_EQ(tmux.captured_screen().cell(7, 2).foreground, palette::kLightGrey);
///   }
class TmuxSession {
 public:
  /// True when a tmux program is found in PATH.
  static bool tmux_installed();

  /// Starts a server and the program in it. Throws std::runtime_error when
  /// tmux fails.
  explicit TmuxSession(SessionOptions options);
  /// Kills the server, and with it the program.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// `send-keys -l`: the text typed character by character, nothing named.
  void send_text(std::string_view text);
  /// `send-keys` with a key name: "Enter", "BSpace", "Escape", "Left", "C-c".
  void send_key(std::string_view key_name);

  /// `capture-pane -p`: the lines as text (tmux drops trailing blanks).
  std::string capture_text() const;
  /// `capture-pane -e -p`: the lines with SGR sequences for their colours.
  std::string capture_with_colours() const;
  /// The colour capture replayed on an emulated screen of the window's size,
  /// with tmux's cursor: cells and colours read as from a TerminalSession.
  EmulatedScreen captured_screen() const;

  /// The modes of the pane's terminal now, read through its device file,
  /// while the program runs (tmux closes the terminal when it ends). tmux
  /// sets the modes up itself; to compare the modes before and after a
  /// program, run it under `sh -c 'stty -g >before; program; stty -g >after'`.
  /// Throws std::system_error when the terminal is gone.
  TerminalModes terminal_modes() const;

  /// Captures until the pane shows `text` on one line, or `timeout` passes.
  ::testing::AssertionResult wait_for_text(std::string_view text,
                                           std::chrono::milliseconds timeout = kDefaultWait);
  /// Until the program has ended (the pane is dead).
  ::testing::AssertionResult wait_for_exit(std::chrono::milliseconds timeout = kDefaultWait);
  /// Empty while the program runs.
  std::optional<ChildEnd> child_end() const;

  pid_t server_pid() const { return server_pid_; }
  const std::filesystem::path& socket_path() const { return socket_; }

 private:
  // Runs tmux on this session's socket; returns its standard output. Throws
  // when tmux fails or hangs.
  std::string tmux(const std::vector<std::string>& arguments) const;
  EmulatedScreen replay(const std::string& capture, std::optional<Position> cursor) const;

  SessionOptions options_;
  testing::ScopedDirectory directory_;
  std::filesystem::path socket_;
  std::vector<std::string> environment_;
  pid_t server_pid_ = -1;
};

/// For tests that drive tmux: skipped when tmux is not installed, and only then.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  }
};

}  // namespace decurly::e2e
