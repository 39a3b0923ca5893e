/*
 * Feeds hand-made input records to terminal_bytes_for and compares the bytes, so no console is
 * needed. The cases cover single keys, records that give nothing, repeats and surrogate pairs.
 * Where a test passes the same pending variable to several calls, their order is part of what it
 * checks.
 */
#include "platform/win32/key_events.h"

#include <gtest/gtest.h>

#include <string>

namespace decurly {
namespace {

// The record starts zeroed, so the scan code and the state of the control keys are 0 in each test;
// the defaults make a single key press.
INPUT_RECORD key_record(WORD virtual_key, wchar_t character, bool down = true, WORD repeat = 1) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

TEST(KeyEvents, KeysGiveTheBytesATerminalSends) {
  struct Case {
    WORD virtual_key;
    wchar_t character;
    const char* bytes;
  };
  const Case cases[] = {
      {'Y', L'y', "y"},
      {'Y', L'Y', "Y"},
      {VK_RETURN, L'\r', "\r"},
      {VK_BACK, L'\b', "\b"},
      {VK_ESCAPE, L'\x1b', "\x1b"},
      {VK_LEFT, 0, "\x1b[D"},
      {VK_RIGHT, 0, "\x1b[C"},
      {VK_HOME, 0, "\x1b[H"},
      {VK_DELETE, 0, "\x1b[3~"},
      {VK_F5, 0, "\x1bOP"},
      {VK_TAB, L'\t', "\t"},
      {'C', L'\x03', "\x03"},  // Ctrl+C when the console does not take it as a break
      {0, L'\u00FC', "\xC3\xBC"},
      {0, L'\u20AC', "\xE2\x82\xAC"},
      {VK_SHIFT, 0, ""},
      {VK_CONTROL, 0, ""},
      {VK_MENU, 0, ""},
      {VK_CAPITAL, 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh half for each case, so that no case depends on the one before it.
    wchar_t pending = 0;
    EXPECT_EQ(terminal_bytes_for(key_record(c.virtual_key, c.character), pending), c.bytes)
        << "virtual key " << c.virtual_key;
  }
}

TEST(KeyEvents, ReleasesAndOtherRecordsGiveNothing) {
  wchar_t pending = 0;
  EXPECT_EQ(terminal_bytes_for(key_record('Y', L'y', false), pending), "");
  // Only the type is set: the function has to return on it before it reads the key fields of the
  // union.
  INPUT_RECORD mouse{};
  mouse.EventType = MOUSE_EVENT;
  EXPECT_EQ(terminal_bytes_for(mouse, pending), "");
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  EXPECT_EQ(terminal_bytes_for(focus, pending), "");
}

TEST(KeyEvents, AHeldKeyRepeatsAndAPairOfHalvesIsOneCharacter) {
  wchar_t pending = 0;
  EXPECT_EQ(terminal_bytes_for(key_record('N', L'n', true, 3), pending), "nnn");
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00. The first half alone gives no bytes yet.
  EXPECT_EQ(terminal_bytes_for(key_record(0, wchar_t{0xD83D}), pending), "");
  EXPECT_EQ(terminal_bytes_for(key_record(0, wchar_t{0xDE00}), pending), "\xF0\x9F\x98\x80");
  // The finished pair has to empty the variable, or the next lone second half would be joined to
  // the old first one.
  EXPECT_EQ(pending, 0);
  // A second half without its first is dropped.
  EXPECT_EQ(terminal_bytes_for(key_record(0, wchar_t{0xDE00}), pending), "");
}

}  // namespace
}  // namespace decurly
