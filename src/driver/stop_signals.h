#pragma once

namespace decurly {

/// While a `StopSignalWatch` lives (the conversion loop), SIGTERM and SIGHUP
/// only note themselves; the loop then stops at the next line boundary, so
/// the lines converted so far are written out and the files closed.
class StopSignalWatch {
 public:
  StopSignalWatch();
  ~StopSignalWatch();  ///< the earlier handling is back in force
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  /// The number of the stop signal received, 0 while none was.
  static int received();
};

}  // namespace decurly
