#pragma once

#include <pty.h>
#include <unistd.h>

#include <stdexcept>

namespace decurly::testing {

/// A pseudo-terminal of its own for a test, closed at the end of the test.
/// The tests run without a terminal (CI, as root, no standard input).
class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns = 80, unsigned short rows = 24) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  /// The terminal side, where decurly's console and keyboard are.
  int slave() const { return slave_; }

  void close_master() {
    close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace decurly::testing
