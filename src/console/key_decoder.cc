#include "console/key_decoder.h"

namespace decurly {
namespace {

constexpr unsigned char kEscapeByte = 0x1B;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kBackspaceByte = 0x08;

bool is_parameter_or_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_control(unsigned char byte) { return byte < 0x20 || byte == kDelete; }

}  // namespace

void KeyDecoder::feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      decode_in_ground(byte);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kControlSequence;
        sequence_has_parameters_ = false;
      } else if (byte == 'O') {
        state_ = State::kSingleShift;
        sequence_has_parameters_ = false;
      } else if (byte == kEscapeByte) {
        // Two Escapes in one burst (a paste, or a quick double press): the
        // first stands alone, the second may still start a sequence.
        emit(Key::of(Key::Kind::kEscape));
      } else if (is_control(byte)) {
        // Escape and then Enter, Backspace or a control code typed fast:
        // the later key must not be swallowed.
        emit(Key::of(Key::Kind::kEscape));
        state_ = State::kGround;
        decode_in_ground(byte);
      } else {
        emit(Key::of(Key::Kind::kNoCharacter));  // Alt+key
        state_ = State::kGround;
      }
      return;
    case State::kControlSequence:
    case State::kSingleShift:
      if (is_parameter_or_intermediate(byte)) {
        sequence_has_parameters_ = true;
      } else if (is_final(byte)) {
        end_sequence(byte);
      } else {
        abandon_sequence(byte);
      }
      return;
  }
}

void KeyDecoder::decode_in_ground(unsigned char byte) {
  switch (byte) {
    case kEscapeByte:
      state_ = State::kEscape;
      return;
    case kCarriageReturn:
    case kLineFeed:
      emit(Key::of(Key::Kind::kEnter));
      return;
    case kDelete:
    case kBackspaceByte:
      emit(Key::of(Key::Kind::kBackspace));
      return;
    default:
      emit(Key::character_key(byte));
  }
}

void KeyDecoder::end_sequence(unsigned char final_byte) {
  // Only the plain Left arrow erases; Ctrl+Left (ESC [ 1 ; 5 D) and the
  // like are other keys.
  const bool left = final_byte == 'D' && !sequence_has_parameters_;
  emit(Key::of(left ? Key::Kind::kLeft : Key::Kind::kNoCharacter));
  state_ = State::kGround;
}

void KeyDecoder::abandon_sequence(unsigned char byte) {
  // A byte that cannot be part of the sequence ends it as a key of its own
  // and is then decoded afresh, so an Enter right after it still counts.
  emit(Key::of(Key::Kind::kNoCharacter));
  state_ = State::kGround;
  decode_in_ground(byte);
}

void KeyDecoder::time_out() {
  if (state_ == State::kGround) return;
  emit(Key::of(state_ == State::kEscape ? Key::Kind::kEscape : Key::Kind::kNoCharacter));
  state_ = State::kGround;
}

std::optional<Key> KeyDecoder::take_key() {
  if (ready_.empty()) return std::nullopt;
  const Key key = ready_.front();
  ready_.pop_front();
  return key;
}

void KeyDecoder::emit(Key key) { ready_.push_back(key); }

}  // namespace decurly
