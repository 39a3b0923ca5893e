// KeyDecoder on any bytes, with time-outs wherever the input puts them: it
// yields no more keys than it was fed bytes (a time-out only ends a
// sequence already begun), it is waiting for more exactly while a sequence
// is open, every byte fed outside a sequence that does not start one is
// exactly one key of the right kind, and a character key never carries a
// byte that means something else to the line editor.
//
// Input: the first half is fed byte by byte; the bits of the second half
// say after which bytes no further byte came in time.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/key_decoder.h"

namespace {

using decurly::Key;

constexpr unsigned char kEscape = 0x1B;

bool is_editing_byte(unsigned char byte) {
  return byte == kEscape || byte == '\r' || byte == '\n' || byte == 0x7F || byte == 0x08;
}

Key::Kind kind_outside_a_sequence(unsigned char byte) {
  if (byte == '\r' || byte == '\n') return Key::Kind::kEnter;
  if (byte == 0x7F || byte == 0x08) return Key::Kind::kBackspace;
  return Key::Kind::kCharacter;
}

void check_key(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kCharacter:
      if (is_editing_byte(key.character)) __builtin_trap();
      return;
    case Key::Kind::kEnter:
    case Key::Kind::kBackspace:
    case Key::Kind::kLeft:
    case Key::Kind::kEscape:
    case Key::Kind::kNoCharacter:
      if (key.character != 0) __builtin_trap();
      return;
  }
  __builtin_trap();  // a kind that does not exist
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t fed_count = (size + 1) / 2;
  const std::uint8_t* time_outs = data + fed_count;
  const std::size_t time_out_bits = (size - fed_count) * 8;

  decurly::KeyDecoder decoder;
  std::size_t bytes_fed = 0;
  std::size_t keys = 0;
  for (std::size_t i = 0; i < fed_count; ++i) {
    const unsigned char byte = data[i];
    const bool in_sequence = decoder.waiting_for_more();
    decoder.feed(byte);
    ++bytes_fed;
    std::size_t keys_now = 0;
    Key last;
    while (std::optional<Key> key = decoder.take_key()) {
      check_key(*key);
      last = *key;
      ++keys_now;
    }
    keys += keys_now;
    if (!in_sequence && byte != kEscape) {
      if (keys_now != 1 || last.kind != kind_outside_a_sequence(byte) ||
          decoder.waiting_for_more()) {
        __builtin_trap();
      }
      if (last.kind == Key::Kind::kCharacter && last.character != byte) __builtin_trap();
    }
    if (!in_sequence && byte == kEscape && (keys_now != 0 || !decoder.waiting_for_more())) {
      __builtin_trap();
    }

    if (i < time_out_bits && (time_outs[i / 8] >> (i % 8) & 1) != 0) {
      const bool was_waiting = decoder.waiting_for_more();
      decoder.time_out();
      std::size_t keys_on_time_out = 0;
      while (std::optional<Key> key = decoder.take_key()) {
        check_key(*key);
        ++keys_on_time_out;
      }
      if (keys_on_time_out != (was_waiting ? 1u : 0u) || decoder.waiting_for_more()) {
        __builtin_trap();
      }
      keys += keys_on_time_out;
    }
    if (keys + (decoder.waiting_for_more() ? 1 : 0) > bytes_fed) __builtin_trap();
  }
  return 0;
}
