#include "core/failure.h"

namespace decurly {

// Both ways out unwind to the frame of the run instead of calling exit(), so
// that the streams' destructors write out what was converted and close the
// files, output first, on every way out.
void fail(int error_number, Location location) { throw Failure{error_number, location}; }

void end_the_run(int exit_status) { throw RunEnd{exit_status}; }

void end_the_run_by_signal(int signal_number) {
  end_the_run(exit_status_for_signal(signal_number));
}

}  // namespace decurly
