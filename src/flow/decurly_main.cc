#include "flow/decurly_main.h"

#include <new>
#include <optional>
#include <span>
#include <string>

#include "command/command_words.h"
#include "console/answer_prompt.h"
#include "console/console.h"
#include "console/standard_error_console.h"
#include "core/exit_status.h"
#include "core/memory_reserve.h"
#include "flow/information_words.h"
#include "flow/program_flow.h"
#include "platform/command_line.h"
#include "platform/file_calls.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal.h"

namespace decurly {

namespace {

// The failure report for a run that has no memory left to set up its console
// (location 0: no place of the run is reached), written without allocating.
int report_out_of_memory() {
  write_to_standard_error_once("\nError 7\n");
  return kExitFailure;
}

// The help or the version on standard output, in full; a refusal (a full
// disk, say) is status 1, so that a script sees that the text is not there.
int show_information(const std::string& text) {
  const WriteOutcome written =
      write_all(real_file_calls(), kStandardOutputFd, text.data(), text.size());
  return written.complete() ? kExitSuccess : kExitFailure;
}

// Answers come from standard input, so that a script can pipe them in,
// unless standard input is the document: then from the controlling
// terminal, opened for the question only.
class TypedAnswers final : public AnswerSource {
 public:
  std::string read_an_answer_line(Console& console, AnswerFrom from) override {
    if (from == AnswerFrom::kStandardInput) return decurly::read_an_answer_line(console);
    ControllingTerminal terminal;
    if (!terminal.open()) no_answer_can_come(console);
    return decurly::read_an_answer_line(console, terminal.fd());
  }
};

}  // namespace

int decurly_main(int argc, const char* const* argv) {
  open_missing_standard_descriptors();
  if (!set_memory_aside()) return report_out_of_memory();
  watch_signals();
  int exit_status = kExitFailure;
  try {
    std::span<const char* const> arguments(argv + 1,
                                           argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
    if (std::optional<std::string> text = information_asked_for(arguments)) {
      return show_information(*text);
    }
    StandardErrorConsole device;
    Console console(device, detect_console_traits(kStandardErrorFd));
    TypedAnswers answers;
    const std::optional<std::string> typed = raw_command_tail();
    exit_status = run_decurly(typed ? *typed : form_command_tail(arguments), console, answers);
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
