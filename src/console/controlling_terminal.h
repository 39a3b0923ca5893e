#pragma once

namespace decurly {

/// The process's controlling terminal (/dev/tty), for a question that
/// cannot be answered on standard input because the document comes there.
/// Closed again when the object goes.
class ControllingTerminal {
 public:
  ControllingTerminal() = default;
  ~ControllingTerminal();
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;

  /// False when there is none: a run from cron, CI or a service.
  bool open();
  /// The open terminal, for reading keys; -1 before `open`.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace decurly
