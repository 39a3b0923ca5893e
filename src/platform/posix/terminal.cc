#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace decurly {

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool terminal_takes_escapes(int) {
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

// wcwidth answers by the calling thread's LC_CTYPE, so it is asked under a
// UTF-8 locale of its own, made once and set for this thread only around
// the call. C.UTF-8 is built into the C library.
int character_columns(char32_t code_point) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // Without that locale every printable character counts one column.
  if (utf8 == static_cast<locale_t>(0)) return 1;
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  return columns;
}

ControllingTerminal::~ControllingTerminal() {
  if (fd_ >= 0) close(fd_);
}

bool ControllingTerminal::open() {
  // O_NOCTTY: opening never makes a terminal the controlling one.
  do {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

}  // namespace decurly
