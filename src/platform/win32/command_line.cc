/*
 * Cuts the program name off the process's command line and returns the rest as UTF-8.
 */
#include "platform/command_line.h"

#include <windows.h>

#include "platform/win32/command_line_tail.h"
#include "platform/win32/wide_text.h"

namespace decurly {

std::optional<std::string> raw_command_tail() {
  return utf8_from_wide(command_line_tail(GetCommandLineW()));
}

}  // namespace decurly
