/*
 * Feeds byte strings to `KeyDecoder` and checks which keys come out and when. The table test goes
 * through `decode`, which plays the reader's part by feeding bytes, signalling timeouts and
 * draining ready keys after each step. The last test drives a decoder by hand to watch its state
 * between bytes.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/keys.h"

namespace decurly {
namespace {

using Kind = Key::Kind;

using testing::ch;
using testing::kBackspace;
using testing::kEnter;
using testing::kEscape;
using testing::kLeft;
using testing::kNoCharacter;

// "~" in an input stands for the reader's timeout: no byte came in time.
constexpr char kPause = '~';

std::vector<Key> decode(std::string_view input) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const char byte : input) {
    if (byte == kPause) {
      decoder.time_out();
    } else {
      decoder.feed(static_cast<unsigned char>(byte));
    }
    while (const auto key = decoder.take_key()) keys.push_back(*key);
  }
  // No timeout is added at the end of the input, so a sequence still open there gives no key:
  // "\x1b" alone yields an empty list.
  return keys;
}

// Keys are compared as text so that a mismatch prints readable names. Characters appear as
// numbers, since control codes and 8-bit bytes would not print well.
std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    switch (key.kind) {
      case Kind::kCharacter:
        text += "char(" + std::to_string(key.character) + ") ";
        break;
      case Kind::kEnter:
        text += "Enter ";
        break;
      case Kind::kBackspace:
        text += "Backspace ";
        break;
      case Kind::kLeft:
        text += "Left ";
        break;
      case Kind::kEscape:
        text += "Escape ";
        break;
      case Kind::kNoCharacter:
        text += "NoCharacter ";
        break;
    }
  }
  return text;
}

TEST(KeyDecoder, BytesToKeys) {
  struct Case {
    const char* what;
    // A hex escape takes in every hex digit that follows it, so an Escape directly before a letter
    // from A to F or a digit needs the string literal split in two.
    std::string input;
    std::vector<Key> keys;
  } const cases[] = {
      {"letters", "yN", {ch('y'), ch('N')}},
      {"Enter as CR and as LF", "\r\n", {kEnter, kEnter}},
      {"Backspace as DEL and as BS", "\x7f\b", {kBackspace, kBackspace}},
      {"tab and control codes are characters", "\t\x01\x04", {ch('\t'), ch('\x01'), ch('\x04')}},
      {"8-bit bytes are characters", "\x81\xff", {ch('\x81'), ch('\xff')}},
      {"Left, CSI form", "\x1b[D", {kLeft}},
      {"Left, SS3 form", "\x1bOD", {kLeft}},
      {"other arrows",
       "\x1b[A\x1b[B\x1b[C\x1bOA",
       {kNoCharacter, kNoCharacter, kNoCharacter, kNoCharacter}},
      {"Delete, Home, F5 with parameters",
       "\x1b[3~\x1b[1~\x1b[15~",
       {kNoCharacter, kNoCharacter, kNoCharacter}},
      {"Ctrl+Left is not Left", "\x1b[1;5D", {kNoCharacter}},
      {"F1 in SS3 form", "\x1bOP", {kNoCharacter}},
      {"Alt+y", "\x1by", {kNoCharacter}},
      {"a lone Escape, told by the timeout", "ab\x1b~c", {ch('a'), ch('b'), kEscape, ch('c')}},
      {"no key before the timeout", "\x1b", {}},
      {"Escape typed twice in one burst", "\x1b\x1b~", {kEscape, kEscape}},
      {"Escape then Enter in one burst", "\x1b\r", {kEscape, kEnter}},
      {"Escape then Backspace in one burst", "\x1b\x7f", {kEscape, kBackspace}},
      {"Alt+[ cut short by the timeout", "\x1b[~x", {kNoCharacter, ch('x')}},
      {"a sequence cut short by Enter keeps the Enter", "\x1b[1\r", {kNoCharacter, kEnter}},
      {"a timeout with nothing pending does nothing", "~a~", {ch('a')}},
      {"keys around a sequence", "y\x1b[Dn\r", {ch('y'), kLeft, ch('n'), kEnter}},
  };
  // In "\x1b[1\r" the CR cannot belong to the sequence, so it first closes it as a key without a
  // character and is then decoded again as Enter. In "\x1b\x1b~" the second Escape releases the
  // first and stays pending until the timeout releases it as well.
  for (const Case& c : cases) {
    EXPECT_EQ(describe(decode(c.input)), describe(c.keys)) << c.what;
  }
}

TEST(KeyDecoder, WaitsForMoreOnlyInsideASequence) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.waiting_for_more());
  // Each prefix of Ctrl+Left must keep the decoder waiting with no key ready; a key given out
  // early would leave the remaining bytes to be read as typed text.
  for (const char byte : std::string("\x1b[1;5")) {
    decoder.feed(static_cast<unsigned char>(byte));
    EXPECT_TRUE(decoder.waiting_for_more());
    EXPECT_FALSE(decoder.take_key().has_value());
  }
  // The final byte ends the sequence without a timeout. Because of the parameters "1;5" the result
  // is a key without a character, not Left, and there is just one.
  decoder.feed('D');
  EXPECT_FALSE(decoder.waiting_for_more());
  EXPECT_EQ(decoder.take_key(), kNoCharacter);
  EXPECT_FALSE(decoder.take_key().has_value());
}

}  // namespace
}  // namespace decurly
