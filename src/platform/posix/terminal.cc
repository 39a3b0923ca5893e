#include "platform/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace decurly {

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool terminal_shows_colour(int) {
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

int terminal_columns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

void discard_typed_ahead_keys(int fd) {
  if (is_terminal(fd)) tcflush(fd, TCIFLUSH);
}

// The locale is looked at through a locale object of its own instead of
// setlocale(), so the program's LC_CTYPE, LC_NUMERIC and LC_COLLATE stay "C".
std::optional<bool> locale_is_utf8(const char* name) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

}  // namespace decurly
