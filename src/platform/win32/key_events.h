#pragma once

#include <windows.h>

#include <string>

namespace decurly {

/// The bytes a terminal would send for one console input record, as decurly's
/// key decoder reads them: a key's character in UTF-8, Enter as CR,
/// Backspace as BS, Escape as ESC, the Left arrow as ESC [ D, other keys
/// without a character as an escape sequence of their own (ESC [ A, ESC [ 2 ~,
/// ESC O P, ...). Nothing for a key release, a key that only changes
/// others (Shift, Ctrl, Alt, Caps Lock) and for every other kind of record.
/// A key held down gives its bytes as often as it repeats. `pending_high`
/// holds the first half of a character outside the Basic Multilingual
/// Plane until its second half comes in the next record.
std::string terminal_bytes_for(const INPUT_RECORD& record, wchar_t& pending_high);

}  // namespace decurly

namespace decurly {

/// Forgets the bytes of key events read and not handed out yet: keys typed
/// ahead that a break request throws away. Defined with the key wait.
void forget_key_bytes();

}  // namespace decurly
