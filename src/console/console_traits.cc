#include "console/console_traits.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal.h"

namespace decurly {
namespace {

// An environment variable that is set to something other than "".
const char* non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

bool colour_wanted(int fd, bool is_terminal) {
  if (non_empty_variable("NO_COLOR") != nullptr) return false;
  const char* force = std::getenv("CLICOLOR_FORCE");
  if (force != nullptr && std::strcmp(force, "0") != 0) return true;
  return is_terminal && terminal_takes_escapes(fd);
}

// The locale name that governs LC_CTYPE, found as setlocale(LC_CTYPE, "")
// would find it.
const char* character_type_locale_name() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = non_empty_variable(name)) return value;
  }
  return "C";
}

// Letters compared as ASCII, whatever the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

// A name such as "en_GB.UTF-8" or "de_DE.utf8@euro" says its character set.
bool name_says_utf8(std::string_view locale_name) {
  const auto dot = locale_name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale_name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return equal_ignoring_case(codeset, "UTF-8") || equal_ignoring_case(codeset, "UTF8");
}

// The program's own locale is not changed: decurly's upper-case rule and
// number formatting must not change with the user's locale. A locale that
// the environment names but the system lacks (common in containers) still
// tells the terminal's encoding by its name.
bool wanted_locale_is_utf8() {
  const char* name = character_type_locale_name();
  return locale_is_utf8(name).value_or(name_says_utf8(name));
}

int positive_number_or_zero(const char* text) {
  if (text == nullptr) return 0;
  const std::string_view digits(text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value <= 0) return 0;
  return value;
}

int console_width(int fd) {
  if (const int columns = terminal_columns(fd); columns > 0) return columns;
  if (const int columns = positive_number_or_zero(std::getenv("COLUMNS")); columns > 0) {
    return columns;
  }
  return 80;
}

}  // namespace

ConsoleTraits detect_console_traits(int fd) {
  ConsoleTraits traits;
  traits.terminal = is_terminal(fd);
  traits.colour = colour_wanted(fd, traits.terminal);
  traits.cursor_movement = traits.terminal && terminal_takes_escapes(fd);
  traits.utf8 = wanted_locale_is_utf8();
  traits.width = console_width(fd);
  return traits;
}

}  // namespace decurly
