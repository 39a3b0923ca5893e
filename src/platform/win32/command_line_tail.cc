/*
 * Finds the end of the program name, skips the blanks after it and returns the rest as a view into
 * the caller's text, which must outlive it.
 */
#include "platform/win32/command_line_tail.h"

namespace decurly {

std::wstring_view command_line_tail(std::wstring_view command_line) {
  std::size_t end_of_name = 0;
  if (command_line.starts_with(L'"')) {
    const std::size_t closing = command_line.find(L'"', 1);
    // Without a closing quote the whole line is the name, leaving an empty tail.
    end_of_name = closing == std::wstring_view::npos ? command_line.size() : closing + 1;
  } else {
    end_of_name = command_line.find_first_of(L" \t");
    if (end_of_name == std::wstring_view::npos) end_of_name = command_line.size();
  }
  std::wstring_view tail = command_line.substr(end_of_name);
  const std::size_t first = tail.find_first_not_of(L' ');
  return first == std::wstring_view::npos ? std::wstring_view() : tail.substr(first);
}

}  // namespace decurly
