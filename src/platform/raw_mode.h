#pragma once

namespace decurly {

/// Puts terminal `fd` in the mode the answer prompt reads keys in: no line
/// editing by the terminal (ICANON, IEXTEN off), no echo, CR not turned into
/// LF and not dropped (ICRNL, INLCR, IGNCR off), Ctrl+S and Ctrl+Q as keys
/// (IXON off), all eight bits. A read never waits (VMIN and VTIME 0): it
/// gives what was typed, or nothing, at once; the prompt waits in
/// `wait_for_input` instead, which a signal always wakes. Signals stay on,
/// so Ctrl+C still raises SIGINT; output processing is left as it was.
///
/// A SIGQUIT or SIGTSTP (see `watch_signals`) gives the terminal back before
/// it takes its course; after a stop raw mode is put back.
///
/// False, and nothing changed, when `fd` is not a terminal. Does nothing
/// while raw mode is already on.
bool enter_raw_mode(int fd);

/// Gives the terminal back exactly as `enter_raw_mode` found it. Does
/// nothing while raw mode is off.
void leave_raw_mode();

bool raw_mode_is_on();

/// Raw mode for the life of a scope: left on every way out, a thrown
/// `RunEnd` or `Failure` included.
class RawModeScope {
 public:
  explicit RawModeScope(int fd) : on_(enter_raw_mode(fd)) {}
  ~RawModeScope() {
    if (on_) leave_raw_mode();
  }
  RawModeScope(const RawModeScope&) = delete;
  RawModeScope& operator=(const RawModeScope&) = delete;

  bool on() const { return on_; }

 private:
  bool on_;
};

}  // namespace decurly
