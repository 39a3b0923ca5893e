/*
 * Splits console output into text and actions in one pass from left to right. The scan finds each
 * ESC [ sequence, flushes the text before it, then maps the final byte to a step, with colour
 * numbers turned into attribute bits. Nothing is kept between calls, so a caller has to pass a
 * sequence whole for it to take effect.
 */
#include "platform/win32/console_steps.h"

#include <charconv>

namespace decurly {
namespace {

constexpr char kEscape = '\x1b';

// SGR's colours run red, green, blue in their bits; a console attribute's
// run blue, green, red.
int attribute_of_sgr_colour(int sgr_colour) {
  // Red and blue change places while green keeps bit 2: SGR 3 (red and green) gives 4 | 2 = 6, and
  // SGR 4 (blue) gives 1.
  return ((sgr_colour & 1) != 0 ? 4 : 0) | (sgr_colour & 2) | ((sgr_colour & 4) != 0 ? 1 : 0);
}

// The foreground that the parameters of an SGR sequence set, or -1 for none.
int foreground_of(std::string_view parameters) {
  // The last foreground wins. In "0;97;40" the 0 and the 40 lie outside both ranges, and 97 gives
  // 8 | 7 = 15.
  int foreground = -1;
  while (!parameters.empty()) {
    const std::size_t semicolon = parameters.find(';');
    const std::string_view parameter = parameters.substr(0, semicolon);
    int value = 0;
    // An empty or overflowing parameter leaves `value` at 0, which sets no colour.
    std::from_chars(parameter.data(), parameter.data() + parameter.size(), value);
    if (value >= 30 && value <= 37) foreground = attribute_of_sgr_colour(value - 30);
    if (value >= 90 && value <= 97) foreground = 8 | attribute_of_sgr_colour(value - 90);
    if (semicolon == std::string_view::npos) break;
    parameters.remove_prefix(semicolon + 1);
  }
  return foreground;
}

}  // namespace

std::vector<ConsoleStep> console_steps(std::string_view bytes) {
  std::vector<ConsoleStep> steps;
  std::size_t text_start = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != kEscape || at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      ++at;
      continue;
    }
    // A control sequence: ESC [ parameters final-byte.
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end == bytes.size()) break;  // cut off: shown as text
    if (at > text_start) {
      steps.push_back({ConsoleStep::Kind::kText, bytes.substr(text_start, at - text_start)});
    }
    const std::string_view parameters = bytes.substr(at + 2, end - at - 2);
    int number = 0;
    std::from_chars(parameters.data(), parameters.data() + parameters.size(), number);
    switch (bytes[end]) {
      case 'm':
        if (parameters.empty() || parameters == "0") {
          steps.push_back({ConsoleStep::Kind::kOwnColours, {}, 0});
        } else if (const int foreground = foreground_of(parameters); foreground >= 0) {
          steps.push_back({ConsoleStep::Kind::kForeground, {}, foreground});
        }
        break;
      case 'A':
        steps.push_back({ConsoleStep::Kind::kCursorUp, {}, 0});
        break;
      case 'G':
        // A missing number or 0 means column 1, so the value is at least 1.
        steps.push_back({ConsoleStep::Kind::kCursorToColumn, {}, number > 0 ? number : 1});
        break;
      default:
        break;
    }
    // Text resumes after the final byte even when no step was added, which is how an unknown
    // sequence disappears.
    at = end + 1;
    text_start = at;
  }
  if (bytes.size() > text_start) {
    steps.push_back({ConsoleStep::Kind::kText, bytes.substr(text_start)});
  }
  return steps;
}

}  // namespace decurly
