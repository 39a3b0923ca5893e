#include "platform/win32/reserved_device_names.h"

#include <array>

namespace decurly {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

bool is_reserved_base_name(std::string_view base) {
  static constexpr std::array<std::string_view, 6> kNames = {"NUL", "CON",    "PRN",
                                                             "AUX", "CONIN$", "CONOUT$"};
  for (const std::string_view name : kNames) {
    if (equal_without_case(base, name)) return true;
  }
  // COM and LPT with a port number: 1 to 9, or the superscripts 1, 2 and 3
  // (U+00B9, U+00B2, U+00B3, two bytes each in UTF-8), which Windows takes
  // for the same ports.
  if (base.size() < 4) return false;
  const std::string_view prefix = base.substr(0, 3);
  if (!equal_without_case(prefix, "COM") && !equal_without_case(prefix, "LPT")) return false;
  const std::string_view port = base.substr(3);
  if (port.size() == 1) return port[0] >= '1' && port[0] <= '9';
  return port == "\xC2\xB9" || port == "\xC2\xB2" || port == "\xC2\xB3";
}

}  // namespace

bool is_reserved_device_name(std::string_view path) {
  // The device namespace names devices by any name at all.
  if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
      (path[3] == '\\' || path[3] == '/')) {
    return true;
  }
  if (path.size() >= 14 && equal_without_case(path.substr(0, 14), "\\\\?\\GLOBALROOT")) return true;

  const std::size_t separator = path.find_last_of("\\/");
  std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
  // "C:NUL" is the device too: the drive is no part of the name.
  if (separator == std::string_view::npos && last.size() >= 2 && last[1] == ':' &&
      ascii_upper(last[0]) >= 'A' && ascii_upper(last[0]) <= 'Z') {
    last.remove_prefix(2);
  }
  // Windows looks at the name before the extension or a colon, and ignores
  // the blanks at its end: "nul.txt", "NUL:", "con .log".
  std::string_view base = last.substr(0, last.find_first_of(".:"));
  while (base.ends_with(' ')) base.remove_suffix(1);
  return is_reserved_base_name(base);
}

}  // namespace decurly
