/*
 * Gives the characters that end a folder or drive part: in "C:in.txt" the name starts after the
 * colon.
 */
#include "platform/path_separators.h"

namespace decurly {

std::string_view path_separators() { return "\\/:"; }

}  // namespace decurly
