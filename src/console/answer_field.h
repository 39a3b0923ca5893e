#pragma once

#include <string>
#include <string_view>

namespace decurly {

/// The first field of a typed line: after any blanks, tabs and line feeds,
/// either the text between a double quote and the next one (or the end of
/// the line), or the text up to the first comma (or the end), blanks before
/// it included. The rest of the line is ignored.
std::string first_field(std::string_view line);

}  // namespace decurly
