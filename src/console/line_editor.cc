#include "console/line_editor.h"

#include <string_view>

namespace decurly {

bool LineEditor::take_key(Key key) {
  switch (key.kind) {
    case Key::Kind::kEnter:
      return true;
    case Key::Kind::kBackspace:
    case Key::Kind::kLeft:
      erase_last();
      break;
    case Key::Kind::kEscape:
      while (!line_.empty()) erase_last();
      break;
    case Key::Kind::kCharacter:
      add(key.character);
      break;
    case Key::Kind::kNoCharacter:
      add(0);
      break;
  }
  return false;
}

void LineEditor::add(unsigned char character) {
  if (line_.size() >= kCapacity) return;
  line_ += static_cast<char>(character);
  // One character is never moved by the fit rule, and the break flag is
  // the prompt's to test while it waits: plain output at the cursor.
  console_.write_at_cursor(std::string_view(line_).substr(line_.size() - 1));
}

void LineEditor::erase_last() {
  if (line_.empty()) return;
  line_.pop_back();
  console_.erase_previous_cell();
}

}  // namespace decurly
