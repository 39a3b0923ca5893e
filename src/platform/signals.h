#pragma once

namespace decurly {

/// Ctrl+C. The handler that `watch_for_break_requests` installs only notes
/// the request; decurly acts on it at three fixed places: at the start,
/// before a text piece is written, and while the answer prompt waits for a key.
void note_break_request();  // async-signal-safe
bool break_requested();
void clear_break_request();

/// Installs the Ctrl+C handler, which does nothing but `note_break_request`.
/// Called once at the start of the run.
void watch_for_break_requests();

/// A file-size limit then shows as a failed write (error 61) instead of
/// ending the process with the converted lines unwritten. Called once at the
/// start of the run.
void let_file_size_limits_fail_writes();

/// While a `StopSignalWatch` lives (the conversion loop), a request to stop
/// from outside (SIGTERM, SIGHUP) only notes itself; the loop then stops at
/// the next line boundary, so the lines converted so far are written out and
/// the files closed.
class StopSignalWatch {
 public:
  StopSignalWatch();
  ~StopSignalWatch();  ///< the earlier handling is back in force
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  /// The number of the stop signal received, 0 while none was.
  static int received();
};

/// While it lives, the signals that come from outside are blocked for the
/// thread that makes it, and for threads started meanwhile: they then go to
/// a thread that was there before. The signals the system directs at a
/// thread for what it did (a write into a closed pipe, a bad access) stay
/// unblocked: a write into a closed pipe ends the run by it, as it would on
/// one thread.
class OutsideSignalsBlocked {
 public:
  OutsideSignalsBlocked();
  ~OutsideSignalsBlocked();
  OutsideSignalsBlocked(const OutsideSignalsBlocked&) = delete;
  OutsideSignalsBlocked& operator=(const OutsideSignalsBlocked&) = delete;

 private:
  // The earlier mask, kept as the system keeps it.
  alignas(8) unsigned char earlier_[128];
};

}  // namespace decurly
