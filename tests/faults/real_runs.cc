#include "real_runs.h"

#include <unistd.h>

#include <cstdio>

namespace decurly::testing {

const std::string kDecurly = DECURLY_BINARY;
const std::string kConsoleLineEnd = DECURLY_CONSOLE_LINE_END;

std::string Document::converted_within(std::size_t offset) const {
  std::size_t lines = 0;
  while (lines < input_line_ends.size() && input_line_ends[lines] <= offset) ++lines;
  return converted.substr(0, lines == 0 ? 0 : converted_line_ends[lines - 1]);
}

Document make_document(int lines, Codes codes) {
  Document document;
  char number[16];
  for (int k = 0; k < lines; ++k) {
    std::snprintf(number, sizeof number, "%05d", k);
    const std::string padding(static_cast<std::size_t>(k % 41), '.');
    const bool with_codes = codes == Codes::kInEveryLine ||
                            (codes == Codes::kInAlternateStretches && k / 12000 % 2 == 0);
    if (with_codes) {
      // "{{CSTM" is a code that only forms once "{CS" has gone, in time for its pass.
      document.input += "{CSline " + std::string(number) + " {C1with {{CSTMcodes{BD" + padding +
                        " and a {brace}\r\n";
      document.converted +=
          "line " + std::string(number) + " with codes" + padding + " and a brace}\r\n";
    } else {
      const std::string line =
          "line " + std::string(number) + " needs no change" + padding + " at all, brace}\r\n";
      document.input += line;
      document.converted += line;
    }
    document.input_line_ends.push_back(document.input.size());
    document.converted_line_ends.push_back(document.converted.size());
  }
  return document;
}

std::string failure_report(const std::string& shown) {
  const std::size_t at = shown.rfind(kConsoleLineEnd + "Error ");
  return at == std::string::npos ? "" : shown.substr(at + kConsoleLineEnd.size());
}

std::string report_line(int error_number, int location) {
  return "Error " + std::to_string(error_number) + " at pgm-ctr: " + std::to_string(location) +
         kConsoleLineEnd;
}

bool is_whole_line_prefix(const std::string& text, const std::string& full) {
  if (full.compare(0, text.size(), text) != 0 || text.size() > full.size()) return false;
  return holds_whole_lines(text);
}

ProgramRun decurly_run(const std::string& directory, std::vector<std::string> arguments) {
  return wrapped_run(directory, {}, std::move(arguments));
}

ProgramRun wrapped_run(const std::string& directory, std::vector<std::string> wrapper,
                       std::vector<std::string> arguments) {
  ProgramRun run;
  run.arguments = std::move(wrapper);
  run.arguments.push_back(kDecurly);
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.working_directory = directory;
  return run;
}

std::string find_program(const std::string& program) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/", "/usr/local/bin/"}) {
    const std::string path = folder + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

}  // namespace decurly::testing
