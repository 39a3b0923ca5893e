/*
 * Narrows a view of the line step by step and copies only the field it ends with.
 */
#include "console/answer_field.h"

namespace decurly {

std::string first_field(std::string_view line) {
  const auto start = line.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    // With no closing quote, npos makes substr take the rest.
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

}  // namespace decurly
