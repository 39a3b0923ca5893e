// first_field on any typed line: the field is the part of the line that its
// rule names, found where the rule says it starts and ended where it says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/answer_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string field = decurly::first_field(line);

  std::size_t start = 0;
  while (start < line.size() &&
         (line[start] == ' ' || line[start] == '\t' || line[start] == '\n')) {
    ++start;
  }
  if (start == line.size()) {
    if (!field.empty()) __builtin_trap();
    return 0;
  }
  const bool quoted = line[start] == '"';
  const char closer = quoted ? '"' : ',';
  const std::size_t field_start = quoted ? start + 1 : start;
  // The field is a piece of the line, taken from where it starts...
  if (line.substr(field_start, field.size()) != field) __builtin_trap();
  // ...holding no closer, and followed by its closer or by the end of the line.
  if (field.find(closer) != std::string::npos) __builtin_trap();
  const std::size_t after = field_start + field.size();
  if (after != line.size() && line[after] != closer) __builtin_trap();
  return 0;
}
