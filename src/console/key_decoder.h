#pragma once

#include <deque>
#include <optional>

namespace decurly {

/// A key as the line editor sees it.
struct Key {
  enum class Kind {
    kCharacter,    ///< a byte to store and echo (tab and control codes included)
    kEnter,        ///< CR or LF
    kBackspace,    ///< DEL (127) or BS (8)
    kLeft,         ///< ESC [ D or ESC O D
    kEscape,       ///< ESC with nothing after it in time
    kNoCharacter,  ///< any other escape sequence: other arrows, F-keys, Home, Alt+key
  };
  Kind kind = Kind::kNoCharacter;
  unsigned char character = 0;  ///< for kCharacter

  static Key character_key(unsigned char byte) { return {Kind::kCharacter, byte}; }
  static Key of(Kind kind) { return {kind, 0}; }
  friend bool operator==(const Key&, const Key&) = default;
};

/// Turns the bytes a terminal sends into keys, one byte at a time. It never
/// reads or waits: the reader tells it when no byte came for a while
/// (`time_out`), which is what tells a lone Escape from the start of an
/// escape sequence.
class KeyDecoder {
 public:
  void feed(unsigned char byte);

  /// No byte arrived within the reader's short wait: an Escape on its own is
  /// the Escape key; a sequence cut short (Alt+[ included) is a key with no
  /// character.
  void time_out();

  /// Inside an escape sequence: the reader should wait only briefly for the
  /// next byte and call `time_out` when none comes.
  bool waiting_for_more() const { return state_ != State::kGround; }

  /// The next decoded key, oldest first. One byte gives at most two keys.
  std::optional<Key> take_key();

 private:
  enum class State { kGround, kEscape, kControlSequence, kSingleShift };

  void decode_in_ground(unsigned char byte);
  void end_sequence(unsigned char final_byte);
  void abandon_sequence(unsigned char byte);
  void emit(Key key);

  State state_ = State::kGround;
  bool sequence_has_parameters_ = false;
  std::deque<Key> ready_;
};

}  // namespace decurly
