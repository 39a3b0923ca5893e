#include "console/break_request.h"

#include "core/exit_status.h"
#include "core/failure.h"
#include "platform/terminal.h"

namespace decurly {

void act_on_break_request(int typed_ahead_fd) {
  clear_break_request();
  // Keys typed ahead would otherwise reach the shell as its next command.
  discard_typed_ahead_keys(typed_ahead_fd);
  end_the_run(kExitBreak);
}

}  // namespace decurly
