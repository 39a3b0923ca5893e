#include "platform/key_wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/raw_mode.h"
#include "platform/signals.h"
#include "support/pseudo_terminal.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;
using testing::WatchedSignals;
using Clock = std::chrono::steady_clock;

// A wait that would otherwise last for ever ends at once for a signal that
// came before it began, and for one that comes while it waits.
TEST(KeyWait, NoSignalIsSleptThrough) {
  const WatchedSignals watched;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The first wait may only find that it had no way to be woken before.
  while (wait_for_input(ends[0], 0) == InputWait::kWoken) {
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGWINCH, SIGCONT}) {
    raise(signal_number);
    EXPECT_EQ(wait_for_input(ends[0], -1), InputWait::kWoken) << strsignal(signal_number);
    EXPECT_EQ(wait_for_input(ends[0], 0), InputWait::kSilence) << "woken once only";
  }
  std::thread presser([] { note_break_request(); });
  EXPECT_EQ(wait_for_input(ends[0], -1), InputWait::kWoken);
  presser.join();
  close(ends[0]);
  close(ends[1]);
}

TEST(KeyWait, AReadOfATerminalInRawModeNeverWaits) {
  PseudoTerminal terminal;
  RawModeScope raw(terminal.slave());
  ASSERT_TRUE(raw.on());
  unsigned char byte = 0;
  const auto before = Clock::now();
  EXPECT_EQ(read_one_byte(terminal.slave(), byte), ByteRead::kTryAgain);
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
  ASSERT_EQ(write(terminal.master(), "y", 1), 1);
  InputWait waited;
  do {
    waited = wait_for_input(terminal.slave(), 5000);
  } while (waited == InputWait::kWoken);  // the first wait of a process may only say that
  EXPECT_EQ(waited, InputWait::kReady);
  EXPECT_EQ(read_one_byte(terminal.slave(), byte), ByteRead::kByte);
  EXPECT_EQ(byte, 'y');
  terminal.close_master();
  EXPECT_EQ(read_one_byte(terminal.slave(), byte), ByteRead::kEnd) << "a hang-up ends the input";
}

}  // namespace
}  // namespace decurly
