#pragma once

#include <string_view>

namespace decurly {

/// The command tail in Windows' command line (what GetCommandLineW gives):
/// everything after the program name, as typed, with the blanks before it
/// removed. The program name ends as Windows ends it: at the second double
/// quote when it starts with one (quoted names hold no escapes), else at
/// the first blank or tab. Only blanks are removed: tabs, the blanks after
/// the first word and quotes stay, for decurly's own word rules.
std::wstring_view command_line_tail(std::wstring_view command_line);

}  // namespace decurly
