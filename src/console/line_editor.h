#pragma once

#include <cstddef>
#include <string>

#include "console/console.h"
#include "console/key_decoder.h"

namespace decurly {

/// The answer line being typed: the buffer and its echo on the console.
class LineEditor {
 public:
  static constexpr std::size_t kCapacity = 255;

  explicit LineEditor(Console& console) : console_(console) {}

  /// Acts on one key; true once Enter ends the line (the Enter is not stored).
  /// - a character, or code 0 for a key without one: stored and echoed,
  ///   unless the buffer is full, when it is neither stored nor shown;
  /// - Backspace and Left: the last character is removed and erased;
  /// - Escape: every character is removed and erased, last first;
  /// nothing happens to an empty buffer.
  bool take_key(Key key);

  const std::string& line() const { return line_; }

 private:
  void add(unsigned char character);
  void erase_last();

  Console& console_;
  std::string line_;
};

}  // namespace decurly
