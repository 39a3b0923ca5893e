#pragma once

#include <string_view>
#include <vector>

namespace decurly {

/// What decurly's console asks of a Windows console, step by step: the
/// control sequences it sends (see console/console.h) become calls of the
/// console's own (SetConsoleTextAttribute, SetConsoleCursorPosition), so
/// that any Windows console shows them, with or without VT sequences.
struct ConsoleStep {
  enum class Kind {
    kText,            ///< `text`: characters in UTF-8, CR, LF, BS and BEL
    kForeground,      ///< `value`: the foreground attribute 0 to 15 (the palette number)
    kOwnColours,      ///< ESC [ 0 m: the colours the console had at the start
    kCursorUp,        ///< ESC [ A
    kCursorToColumn,  ///< ESC [ n G: `value` is n, counted from 1
  };
  Kind kind = Kind::kText;
  std::string_view text;
  int value = 0;
  friend bool operator==(const ConsoleStep&, const ConsoleStep&) = default;
};

/// The steps of `bytes`, in order. The colour sequence ESC [ 0 ; f ; 40 m
/// (with or without the blink mark 5) gives its foreground, the palette
/// number whose SGR colour f is: the text palette's numbers are the Windows
/// console's attributes. Any other escape sequence is dropped. The text
/// steps point into `bytes`.
std::vector<ConsoleStep> console_steps(std::string_view bytes);

}  // namespace decurly
