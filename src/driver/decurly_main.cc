/*
 * Prepares descriptors and signals before the console exists, gives the run its command tail,
 * console and source of answers, then tidies the console and returns the run's status.
 */
#include "driver/decurly_main.h"

#include <signal.h>
#include <unistd.h>

#include <span>

#include "console/answer_prompt.h"
#include "console/break_request.h"
#include "console/console.h"
#include "console/standard_descriptors.h"
#include "console/standard_error_console.h"
#include "driver/command_words.h"
#include "driver/program_flow.h"

namespace decurly {

namespace {

void install_signal_handling() {
  watch_for_break_requests();
  // A file-size limit then shows as a failed write (error 61) instead of
  // killing the run with the converted lines unwritten.
  signal(SIGXFSZ, SIG_IGN);
}

class TypedAnswers final : public AnswerSource {
 public:
  std::string read_an_answer_line(Console& console) override {
    // The qualified name reaches the free function; unqualified, this member would call itself
    // without end.
    return decurly::read_an_answer_line(console);
  }
};

}  // namespace

int decurly_main(int argc, const char* const* argv) {
  open_missing_standard_descriptors();
  install_signal_handling();
  StandardErrorConsole device;
  Console console(device, detect_console_traits(STDERR_FILENO));
  TypedAnswers answers;
  // Leaves out argv[0]: an argc of 3 gives two words, and 0 gives none instead of a length of -1.
  std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
  int exit_status = run_decurly(form_command_tail(arguments), console, answers);
  console.reset_colour();
  console.end_an_unfinished_line();
  return exit_status;
}

}  // namespace decurly
