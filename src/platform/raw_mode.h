#pragma once

namespace decurly {

/// Puts terminal `fd` in the mode the answer prompt reads keys in: no line
/// editing by the terminal (ICANON, IEXTEN off), no echo, CR not turned into
/// LF and not dropped (ICRNL, INLCR, IGNCR off), Ctrl+S and Ctrl+Q as keys
/// (IXON off), all eight bits, one byte at a time. Signals stay on, so
/// Ctrl+C still raises SIGINT; output processing is left as it was.
///
/// While raw mode is on, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP first give the
/// terminal back and then take their default course (a signal the process
/// ignores stays ignored); SIGCONT after a stop puts raw mode back, and so
/// does a SIGTSTP that the kernel discards (an orphaned process group).
///
/// False, and nothing changed, when `fd` is not a terminal. Does nothing
/// while raw mode is already on.
bool enter_raw_mode(int fd);

/// Gives the terminal back exactly as `enter_raw_mode` found it, and the
/// five signals their earlier handling. Does nothing while raw mode is off.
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
