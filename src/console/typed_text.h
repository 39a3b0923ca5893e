#pragma once

#include <string_view>
#include <vector>

namespace decurly {

/// One character of a text the user typed, such as a file name, as a
/// console under a UTF-8 locale shows it.
struct TypedCharacter {
  std::string_view bytes;  ///< what the terminal gets: UTF-8, never a control code
  int width = 1;           ///< screen columns: 0 (a combining mark), 1 or 2 (a wide character)
};

/// `text` read as UTF-8. A character that is printable stands for itself,
/// as wide as `wcwidth` says; each byte of an invalid sequence, each control
/// character (C0, DEL, C1) and each character that is not printable is the
/// replacement character U+FFFD, one column wide. The bytes lie in `text`
/// or in static storage.
std::vector<TypedCharacter> typed_characters(std::string_view text);

}  // namespace decurly
