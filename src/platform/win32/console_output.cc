#include "platform/console_output.h"

#include <windows.h>

#include <string>

#include "platform/win32/console_handles.h"
#include "platform/win32/wide_text.h"

namespace decurly {
namespace {

// The bytes of a UTF-8 character that a write cut off at its end, kept
// for the next write to the console, so the character is shown whole.
std::string unfinished_character;

// The length of the incomplete UTF-8 sequence at the end of `bytes`, 0 when
// it ends on a whole character.
std::size_t incomplete_tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

void write_to_file(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto request = static_cast<DWORD>(bytes.size() < (1U << 30) ? bytes.size() : 1U << 30);
    if (!WriteFile(handle, bytes.data(), request, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace

void write_to_console(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  if (!is_console(handle)) {
    write_to_file(handle, bytes);
    return;
  }
  std::string text = unfinished_character;
  text.append(bytes);
  const std::size_t cut = incomplete_tail(text);
  unfinished_character = text.substr(text.size() - cut);
  text.resize(text.size() - cut);
  // The console takes UTF-16: in its own code page, most of code page
  // 437's glyphs would be lost.
  std::wstring wide = wide_from_utf8(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

void pause_for(std::chrono::nanoseconds how_long) {
  if (how_long.count() <= 0) return;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(how_long).count();
  Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace decurly
