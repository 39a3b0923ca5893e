/*
 * Turns one console input record into the bytes the key decoder reads. A record with a character
 * goes through utf8_from_wide, one without goes through the table of escape sequences, and the
 * result is repeated by the record's own count. The function keeps no state: the caller holds
 * pending_high from call to call and has to pass the records in the order they were read, or the
 * halves of a surrogate pair do not meet.
 */
#include "platform/win32/key_events.h"

#include "platform/win32/wide_text.h"

namespace decurly {
namespace {

// The keys that give no character, as an xterm sends them.
const char* sequence_for_virtual_key(WORD key) {
  switch (key) {
    case VK_LEFT:
      return "\x1b[D";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_HOME:
      return "\x1b[H";
    case VK_END:
      return "\x1b[F";
    case VK_INSERT:
      return "\x1b[2~";
    case VK_DELETE:
      return "\x1b[3~";
    case VK_PRIOR:
      return "\x1b[5~";
    case VK_NEXT:
      return "\x1b[6~";
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_APPS:
    case VK_PAUSE:
      return "";
    default:
      // F1 to F12 and whatever else has no character: a sequence that the
      // decoder takes as a key without one.
      return key >= VK_F1 && key <= VK_F24 ? "\x1bOP" : "\x1b[1~";
  }
}

}  // namespace

std::string terminal_bytes_for(const INPUT_RECORD& record, wchar_t& pending_high) {
  if (record.EventType != KEY_EVENT) return {};
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  // A release returns before pending_high is touched, so one that comes between the two halves of
  // a pair does no harm.
  if (!key.bKeyDown) return {};
  const wchar_t character = key.uChar.UnicodeChar;
  std::string once;
  if (character >= 0xD800 && character <= 0xDBFF) {
    // Half a pair has no UTF-8 form of its own, so it waits here; a second high half replaces the
    // first.
    pending_high = character;
    return {};
  }
  if (character >= 0xDC00 && character <= 0xDFFF) {
    if (pending_high == 0) return {};
    const wchar_t pair[] = {pending_high, character};
    // Cleared at once, so that a further low half finds no partner and gives nothing. 0xD83D and
    // then 0xDE00 give the four bytes F0 9F 98 80.
    pending_high = 0;
    once = utf8_from_wide(std::wstring_view(pair, 2));
  } else if (character == L'\r' || key.wVirtualKeyCode == VK_RETURN) {
    // The key code counts as well as the character: Enter gives CR even when its record carries
    // another character.
    once = "\r";
  } else if (key.wVirtualKeyCode == VK_BACK) {
    once = "\b";
  } else if (key.wVirtualKeyCode == VK_ESCAPE) {
    once = "\x1b";
  } else if (character != 0) {
    once = utf8_from_wide(std::wstring_view(&character, 1));
  } else {
    once = sequence_for_virtual_key(key.wVirtualKeyCode);
  }
  std::string bytes;
  // A count of 0 is taken as 1, so a pressed key is not lost.
  for (WORD repeat = 0; repeat < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++repeat) {
    bytes += once;
  }
  return bytes;
}

}  // namespace decurly
