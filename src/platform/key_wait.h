#pragma once

namespace decurly {

/// How a wait for input on a descriptor ended.
enum class InputWait {
  kReady,    ///< a byte can be read, or the end of the input has come
  kSilence,  ///< nothing came in the time given
  kWoken,    ///< a signal came (see `watch_signals`), or `note_break_request` was
             ///< called: the caller looks at the requests and the console's changes
  kGone,     ///< the descriptor cannot be waited on
};

/// Waits up to `milliseconds` (-1: for as long as it takes) for input on
/// `fd`, or until woken. Cannot miss a wake-up: one that comes at any time
/// after the previous wait returned, before this one began included, ends
/// this wait at once. So a caller that looks at the break request and then
/// waits never sleeps through a Ctrl+C.
InputWait wait_for_input(int fd, int milliseconds);

/// How a read of one byte ended.
enum class ByteRead {
  kByte,      ///< `byte` holds it
  kTryAgain,  ///< interrupted, or nothing there after all
  kEnd,       ///< the end of a file or pipe, or a terminal that hung up
};

/// Reads one byte of `fd`, leaving what follows it where it is. On a
/// terminal in raw mode it never waits (see raw_mode.h).
ByteRead read_one_byte(int fd, unsigned char& byte);

}  // namespace decurly
