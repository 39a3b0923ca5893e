#pragma once

#include <string_view>

namespace decurly {

/// decurly's handling of the signals that reach it from outside, installed
/// once at the start of the run. A signal that was ignored then (SIGHUP
/// under nohup, anything after `trap ''`) stays ignored for the whole run:
/// it is never given a handler.
///
/// - SIGINT (Ctrl+C) notes a break request, acted on at three fixed places:
///   at the start, before a text piece is written, and while the answer
///   prompt waits for a key; and by a file call that would otherwise wait
///   for ever (an open, read or write of a FIFO, a pipe or a device).
/// - SIGTERM and SIGHUP note a stop request: the conversion stops at the
///   next line boundary, the prompt at once, a waiting file call at once.
/// - SIGQUIT and SIGTSTP cannot wait for the run to unwind: the handler
///   gives the console back itself (the terminal's modes as raw mode found
///   them, the colour reset of `set_colour_reset`), then the
///   signal takes its course. After a stop (SIGTSTP, SIGSTOP) the raw mode of
///   the prompt is put back, and so it is when the system discards the stop.
/// - SIGCONT and SIGWINCH note a console change (`console_changes`).
///
/// Every one of them also wakes `wait_for_input` (key_wait.h). The run ends
/// by a break or stop request as it ends otherwise (files closed, console
/// given back); then `take_the_signal_course` ends the process by that
/// signal, so that the caller sees how it ended. A file-size limit is also
/// set to show as a failed write (error 61) instead of ending the process
/// with the converted lines unwritten.
void watch_signals();

/// Ctrl+C noted. `note_break_request` is what the handler calls; async-signal-safe.
void note_break_request();
bool break_requested();
void clear_break_request();

/// SIGTERM or SIGHUP noted: the number of the first one, 0 while none came.
/// Also set, to SIGINT, when a Ctrl+C ends a file call's wait, so that no
/// file call waits for a pipe any more on the way out.
int stop_requested();
void note_stop_request(int signal_number);  // async-signal-safe; the first one is kept
void clear_stop_request();

/// The signal a run ended by a break request dies of (SIGINT).
int break_signal();

/// The signal a run must end by now that it waits where it could wait for
/// ever (see `watch_signals`): `break_signal()` when a break request is
/// pending, else the stop request's signal; 0 when neither is.
int requested_way_out();

/// Sets `signal_number` back to its default action, unblocks it and raises
/// it, so that the process ends as if decurly had not handled it. Returns
/// only when the default action does not end the process.
void take_the_signal_course(int signal_number);

/// How often the process was continued after a stop (SIGCONT), and its
/// terminal resized (SIGWINCH), since `watch_signals`. The console compares
/// them with what it saw last.
struct ConsoleChanges {
  unsigned continued = 0;
  unsigned resized = 0;
  friend bool operator==(const ConsoleChanges&, const ConsoleChanges&) = default;
};
ConsoleChanges console_changes();

/// What a signal that stops or ends the process at once writes to `fd`
/// first, so that the shell's prompt does not come up in decurly's colour:
/// `reset` (at most 15 bytes, kept), as long as the colour is shown.
void set_colour_reset(int fd, std::string_view reset);
/// The console started showing a colour (true) or gave the terminal its own
/// colours back (false).
void note_colour_shown(bool shown);
/// False once a signal has written the reset since `note_colour_shown(true)`.
bool colour_still_shown();

/// While it lives, the signals that come from outside are blocked for the
/// thread that makes it, and for threads started meanwhile: they then go to
/// a thread that does not block them. The signals the system directs at a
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
