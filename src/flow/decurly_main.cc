#include "flow/decurly_main.h"

#include <new>
#include <span>

#include "command/command_words.h"
#include "console/answer_prompt.h"
#include "console/console.h"
#include "console/standard_error_console.h"
#include "core/exit_status.h"
#include "core/memory_reserve.h"
#include "flow/program_flow.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace decurly {

namespace {

// The failure report of a run that has no memory left to set up its console
// (location 0: no place of the run is reached), written without allocating.
int report_out_of_memory() {
  write_to_standard_error_once("\nError 7\n");
  return kExitFailure;
}

class TypedAnswers final : public AnswerSource {
 public:
  std::string read_an_answer_line(Console& console) override {
    return decurly::read_an_answer_line(console);
  }
};

}  // namespace

int decurly_main(int argc, const char* const* argv) {
  open_missing_standard_descriptors();
  if (!set_memory_aside()) return report_out_of_memory();
  watch_signals();
  int exit_status = kExitFailure;
  try {
    StandardErrorConsole device;
    Console console(device, detect_console_traits(kStandardError));
    TypedAnswers answers;
    std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
    exit_status = run_decurly(form_command_tail(arguments), console, answers);
    console.reset_colour();
    console.end_an_unfinished_line();
  } catch (const std::bad_alloc&) {
    // The run reports its own failures; this is memory running out while the
    // console is set up or the command tail formed (no file is open yet), or
    // while the colour is reset once the files are closed.
    return report_out_of_memory();
  }
  // Files closed, terminal and colour given back: a run cut short by a
  // signal now dies of it, so that a shell stops its loop and make its build.
  if (const int signal_number = signal_of_exit_status(exit_status); signal_number != 0) {
    take_the_signal_course(signal_number);
  }
  return exit_status;
}

}  // namespace decurly
