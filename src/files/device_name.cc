/*
 * Classifies a name as a device, the standard stream or an ordinary path by comparing its first
 * five bytes with a fixed table, and separately rejects names that cannot be used at all. Both
 * functions look only at the bytes of the name and keep no state. Neither calls the other, so
 * "NULL:*" is the null device to one and a bad name to the other.
 */
#include "files/device_name.h"

#include <array>

namespace decurly {
namespace {

struct KnownDevice {
  std::string_view name;
  DeviceName device;
};

// Each name must be exactly five characters: it is compared with a five-byte head, so a longer or
// shorter entry would never match.
constexpr std::array<KnownDevice, 11> kKnownDevices{{
    {"NULL:", DeviceName::kNull},
    {"KYBD:", DeviceName::kKeyboard},
    {"SCRN:", DeviceName::kScreen},
    {"CONS:", DeviceName::kConsole},
    {"LPT1:", DeviceName::kPrinter},
    {"LPT2:", DeviceName::kPrinter},
    {"LPT3:", DeviceName::kPrinter},
    {"COM1:", DeviceName::kSerial},
    {"COM2:", DeviceName::kSerial},
    {"COM3:", DeviceName::kSerial},
    {"COM4:", DeviceName::kSerial},
}};

// ASCII only on purpose: the locale's toupper would also fold 8-bit bytes,
// and a name like "\xe9ULL:" must stay a file.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace

DeviceName device_named_by(std::string_view name) {
  if (name == "-") return DeviceName::kStandardStream;
  constexpr std::size_t kDeviceNameLength = 5;
  if (name.size() < kDeviceNameLength) return DeviceName::kNone;
  const std::string_view head = name.substr(0, kDeviceNameLength);
  for (const KnownDevice& known : kKnownDevices) {
    if (same_ignoring_case(head, known.name)) return known.device;
  }
  return DeviceName::kNone;
}

bool is_bad_file_name(std::string_view name) {
  // The explicit length 3 keeps the zero byte in the set; without it the literal would end after
  // "?" and "in\0.txt" would pass.
  return name.empty() || name.find_first_of(std::string_view("*?\0", 3)) != std::string_view::npos;
}

}  // namespace decurly
