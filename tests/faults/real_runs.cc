/*
 * Describes runs of the decurly binary as ProgramRun values, bare or under a wrapper, and checks
 * the text they leave behind. Nothing is started here.
 */
#include "real_runs.h"

#include <unistd.h>

namespace decurly::testing {

const std::string kDecurly = DECURLY_BINARY;
const std::string kConsoleLineEnd = DECURLY_CONSOLE_LINE_END;

std::string failure_report(const std::string& shown) {
  // The line end must stand before "Error ", so a report at the very start of `shown` gives "";
  // with several, the last one counts.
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
  // The wrapper leads: {"strace", "-f"} puts kDecurly third, an empty wrapper puts it first.
  run.arguments = std::move(wrapper);
  run.arguments.push_back(kDecurly);
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.working_directory = directory;
  return run;
}

std::string find_program(const std::string& program) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/", "/usr/local/bin/"}) {
    // PATH is not consulted; the first folder with an executable match wins.
    const std::string path = folder + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

}  // namespace decurly::testing
