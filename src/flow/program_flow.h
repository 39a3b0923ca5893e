#pragma once

#include <string>
#include <string_view>

namespace decurly {

class Console;

/// Where the answer is typed: standard input, or the controlling terminal
/// when standard input carries the document (Infile "-").
enum class AnswerFrom { kStandardInput, kTerminal };

/// Where the typed answer to " Overwrite existing ... (Y/n)" comes from.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  /// Shows "? ", takes a typed line, ends the console line and returns the
  /// line's first field. May end the run (Ctrl+C, end of input, no
  /// terminal to ask).
  virtual std::string read_an_answer_line(Console& console, AnswerFrom from) = 0;
};

/// One whole run of decurly for `command_tail`: the dialogue on `console`,
/// the conversion of Infile into Outfile, and every way out, failures
/// included. Returns the exit status; the files are closed by then.
int run_decurly(std::string_view command_tail, Console& console, AnswerSource& answers);

}  // namespace decurly
