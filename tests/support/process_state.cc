#include "support/process_state.h"

#include <fstream>
#include <string>

namespace decurly::testing {

char process_state(pid_t pid) {
  // /proc/<pid>/stat is "pid (name) state ...", and the name may hold blanks.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return 0;
  return line[name_end + 2];
}

}  // namespace decurly::testing
