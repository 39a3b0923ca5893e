#pragma once

#include <string_view>

namespace decurly {

/// How one byte of a text looks on the console. With `utf8`: its code page
/// 437 glyph in UTF-8, the control codes 01h-1Fh and 7Fh as their glyphs
/// (smiley, heart, arrows, house...) and 00h as a blank. Without: the byte
/// itself when it is printable ASCII, else "?". Either way exactly one
/// column wide, and never a control byte.
std::string_view shown_character(unsigned char byte, bool utf8);

}  // namespace decurly
