#pragma once

#include <cstdint>

#include "core/exit_status.h"

namespace decurly {

/// Error numbers shown in "Error n at pgm-ctr: m". Each number is fixed for
/// good: scripts and notes refer to them, so none is ever renumbered or reused.
namespace error {
constexpr int kBadArgument = 5;
constexpr int kOutOfMemory = 7;
constexpr int kIndexOutOfBounds = 9;  ///< a word asked for outside its list
constexpr int kTextTooLong = 15;      ///< a line longer than 32,750 bytes
constexpr int kOutOfPaper = 27;       ///< Windows: the printer is out of paper
constexpr int kInvalidRequest = 51;
constexpr int kFileNotFound = 53;
constexpr int kDeviceMisused = 54;   ///< a device name used the wrong way round
constexpr int kGeneralFailure = 57;  ///< Windows: a general failure of the device
constexpr int kMediumFull = 61;
constexpr int kNothingToRead = 62;
constexpr int kBadFileName = 64;  ///< empty name, or "*" or "?" in it
constexpr int kTooManyOpenFiles = 67;
constexpr int kNoSuchDevice = 68;
constexpr int kFileInUse = 70;      ///< read-only medium, busy file, or Infile itself as Outfile
constexpr int kDriveNotReady = 71;  ///< Windows: no medium in the drive
constexpr int kDeviceFault = 72;
constexpr int kNotSameDevice = 74;
constexpr int kAccessDenied = 75;  ///< also every reason not named elsewhere
constexpr int kMissingDirectory = 76;
constexpr int kDamagedMemory = 241;   ///< Windows: the system's memory records are damaged
constexpr int kNoSuchFacility = 244;  ///< printer and serial device names
}  // namespace error

/// The places where an operation can fail. Each number is fixed for good:
/// it is shown to users, listed in the README and the manual page, and must
/// never be renumbered or reused.
enum class Location : std::uint32_t {
  kNone = 0,            ///< no place recorded
  kOpenInput = 110,     ///< opening Infile for reading
  kReadInput = 120,     ///< reading a block of Infile (end-of-file test, read a line)
  kLineLength = 130,    ///< a line of Infile grew past the limit
  kSameFile = 210,      ///< Outfile names the file already open as Infile
  kOpenOutput = 220,    ///< creating or emptying Outfile
  kWriteOutput = 230,   ///< writing converted lines to Outfile
  kFinishOutput = 240,  ///< writing out the last converted lines before " Done "
};

/// A failure on its way to the report. Thrown only by `fail`, caught only by
/// the frame of the run, which writes the report and closes the files.
struct Failure {
  int error_number;
  Location location;
};

/// Ends the run with the failure report "Error n at pgm-ctr: m". Never returns.
[[noreturn]] void fail(int error_number, Location location);

/// A way out of the run that is not a failure (usage, " Done ", "N", break,
/// a signal). Thrown only by `end_the_run`, caught only by the frame of the run.
struct RunEnd {
  int exit_status;
};

/// Ends the run with `exit_status`; the frame closes the files. Never returns.
[[noreturn]] void end_the_run(int exit_status);

/// Ends the run because of signal `signal_number` (a break or stop request):
/// `end_the_run(exit_status_for_signal(signal_number))`. Never returns.
[[noreturn]] void end_the_run_by_signal(int signal_number);

}  // namespace decurly
