#pragma once

#include <string_view>

namespace decurly {

/// True when Windows would take `path` (UTF-8) for one of its own devices
/// rather than a file: its last component is NUL, CON, PRN, AUX, CONIN$,
/// CONOUT$, COM1 to COM9 or LPT1 to LPT9 (also with the superscript digits
/// 1, 2 and 3), in any case, with or without an extension or a colon, with
/// blanks before the extension; or it is in the device namespace ("\\.\",
/// "//./" or "\\?\GLOBALROOT"). decurly never opens such a name as a file:
/// the probe does not find it and opening it fails with error 64.
bool is_reserved_device_name(std::string_view path);

}  // namespace decurly
