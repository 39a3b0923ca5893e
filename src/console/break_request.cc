#include "console/break_request.h"

#include "core/failure.h"
#include "platform/terminal.h"

namespace decurly {

void act_on_break_request(int typed_ahead_fd) {
  clear_break_request();
  // Keys typed ahead would otherwise reach the shell as its next command.
  discard_typed_ahead_keys(typed_ahead_fd);
  end_the_run_by_signal(break_signal());
}

void act_on_requests_from_outside(int typed_ahead_fd) {
  if (break_requested()) act_on_break_request(typed_ahead_fd);
  if (const int signal_number = stop_requested(); signal_number != 0) {
    end_the_run_by_signal(signal_number);
  }
}

}  // namespace decurly
