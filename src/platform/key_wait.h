#pragma once

namespace decurly {

/// How a wait for input on a descriptor ended.
enum class InputWait {
  kReady,        ///< a byte can be read, or the end of the input has come
  kSilence,      ///< nothing came in the time given
  kInterrupted,  ///< a signal came first; the caller looks at what it noted
  kGone,         ///< the descriptor cannot be waited on
};

/// Waits up to `milliseconds` for input on `fd`.
InputWait wait_for_input(int fd, int milliseconds);

/// How a read of one byte ended.
enum class ByteRead {
  kByte,      ///< `byte` holds it
  kTryAgain,  ///< interrupted, or nothing there after all
  kEnd,       ///< the end of a file or pipe, or a terminal that hung up
};

/// Reads one byte of `fd`, leaving what follows it where it is.
ByteRead read_one_byte(int fd, unsigned char& byte);

}  // namespace decurly
