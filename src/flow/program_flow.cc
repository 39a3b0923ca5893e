/*
 * Carries one run from the command tail to its exit status. convert_as_asked takes the steps in
 * order: read the words, show the report head, look for the Infile, ask about an existing Outfile,
 * convert, show " Done ". A step returns to let the run go on, or ends it with an exception, and
 * success leaves in the same way. run_to_its_end turns those exceptions into a status after
 * unwinding has destroyed the streams, and run_decurly then looks once more for a stop signal.
 */
#include "flow/program_flow.h"

#include <new>
#include <optional>

#include "command/command_words.h"
#include "command/word_normalisation.h"
#include "console/break_request.h"
#include "console/console.h"
#include "console/failure_report.h"
#include "conversion/file_conversion.h"
#include "core/exit_status.h"
#include "core/failure.h"
#include "files/existence_probe.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "flow/console_screen_lines.h"
#include "flow/dialogue.h"
#include "platform/processors.h"
#include "platform/signals.h"

namespace decurly {

namespace {

[[noreturn]] void show_the_usage(Console& console) {
  console.write_text_piece(dialogue::kCommandIs);
  console.end_the_line();
  console.write_text_piece(dialogue::kUsage);
  console.end_the_line();
  console.beep();
  console.beep();
  end_the_run(kExitUsage);
}

void show_the_report_head(Console& console, const CommandWords& command) {
  console.end_the_line();
  console.write_text_piece(dialogue::kTitleBanner);
  console.end_the_line();
  console.end_the_line();
  console.write_text_piece(dialogue::kRemovingLabel);
  console.set_foreground_colour(dialogue::kNameColour);
  console.write_text_piece(command.infile);
  console.end_the_line();
  console.set_foreground_colour(dialogue::kTextColour);
  console.write_text_piece(dialogue::kCreatingLabel);
  console.set_foreground_colour(dialogue::kNameColour);
  console.write_text_piece(command.outfile);
  console.end_the_line();
  console.set_foreground_colour(dialogue::kConversionColour);
}

void make_sure_the_input_exists(Console& console, const CommandWords& command) {
  // The probe gets the name as typed and the message below the normalised one: in.txt is looked
  // up, IN.TXT is shown, and where the file system compares case these are different names.
  if (command.infile_is_standard_input() || file_exists(command.infile_as_typed)) return;
  console.write_text_piece(std::string(dialogue::kCantFind) + command.infile);
  console.end_the_line();
  console.beep();
  end_the_run(kExitFailure);
}

/// Returns once the user has agreed to replace the existing Outfile.
void ask_before_replacing(Console& console, AnswerSource& answers, const CommandWords& command) {
  const AnswerFrom from =
      command.infile_is_standard_input() ? AnswerFrom::kTerminal : AnswerFrom::kStandardInput;
  // An answer other than Y or N, in either case, asks again; an empty line is not taken as the
  // capital Y of the prompt. N ends the run with status 0 before the Outfile is opened.
  for (;;) {
    console.write_text_piece(dialogue::overwrite_question(command.outfile));
    std::string answer = answers.read_an_answer_line(console, from);
    upper_case(answer);
    if (answer == "Y") return;
    if (answer == "N") end_the_run(kExitSuccess);
  }
}

void convert_the_file(Console& console, const CommandWords& command) {
  const StreamSizes sizes = stream_sizes_for(
      processors_available(), OutputStream::names_a_device(command.outfile_as_typed));
  InputStream input(command.infile_as_typed, sizes.read_block);
  ConsoleScreenLines screen(console);
  // Declared after the input and the screen it is given, so it is destroyed before them when the
  // run is cut short.
  OutputStream output(command.outfile_as_typed, input.opened(), screen, real_file_calls(),
                      sizes.write_buffer);
  const ConversionResult result = convert_all_lines(input, output);
  // SIGTERM or SIGHUP came during the conversion: the lines converted so
  // far are written out and the files closed as the run ends.
  if (result.end == ConversionResult::End::kStopSignal) end_the_run_by_signal(result.stop_signal);
  // Called here rather than left to the destructor, so that a refusal of the last held lines can
  // still be thrown and reported.
  output.finish();
}

[[noreturn]] void convert_as_asked(std::string_view command_tail, Console& console,
                                   AnswerSource& answers) {
  console.set_foreground_colour(dialogue::kTextColour);
  // On a UTF-8 console only ASCII letters change case: mapping single bytes by code page 437 would
  // damage multi-byte characters.
  const NameCase name_case = console.traits().utf8 ? NameCase::kAsciiOnly : NameCase::kCodePage437;
  std::optional<CommandWords> command = take_command_words(command_tail, name_case);
  // Does not return, so *command holds a value from here on.
  if (!command) show_the_usage(console);

  show_the_report_head(console, *command);
  make_sure_the_input_exists(console, *command);
  if (!command->batch && !command->outfile_is_standard_output() &&
      file_exists(command->outfile_as_typed)) {
    ask_before_replacing(console, answers, *command);
  }
  convert_the_file(console, *command);

  console.set_foreground_colour(dialogue::kDoneColour);
  console.write_text_piece(dialogue::kDone);
  console.end_the_line();
  end_the_run(kExitSuccess);
}

}  // namespace

namespace {

int run_to_its_end(std::string_view command_tail, Console& console, AnswerSource& answers) {
  try {
    // Inside the try, because a Ctrl+C noted before the start ends the run here, before anything
    // is shown.
    act_on_requests_from_outside();
    convert_as_asked(command_tail, console, answers);
  } catch (const RunEnd& end) {
    return end.exit_status;
  } catch (const Failure& failure) {
    write_failure_report(console, failure);
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    write_failure_report(console, Failure{error::kOutOfMemory, Location::kNone});
    return kExitFailure;
  }
}

}  // namespace

int run_decurly(std::string_view command_tail, Console& console, AnswerSource& answers) {
  const int exit_status = run_to_its_end(command_tail, console, answers);
  // A stop request that came after the last place that looks at one (a
  // beep, the failure report) still ends the run by its signal: the caller
  // asked for that.
  if (const int signal_number = stop_requested();
      signal_number != 0 && signal_of_exit_status(exit_status) == 0) {
    // A run that reached " Done " with status 0 while SIGTERM (15) was pending returns 128 + 15 =
    // 143.
    return exit_status_for_signal(signal_number);
  }
  return exit_status;
}

}  // namespace decurly
