#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/win32/wide_text.h"

namespace decurly::testing {

/// A fresh folder under Windows' folder for temporary files, removed with
/// everything in it, the read-only, hidden and system marks of its files
/// included. For the tests of the Windows platform.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device seed;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("decurly-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  /// `name` in the folder, in UTF-8 with backslashes, as a user types it.
  std::string file(std::string_view name) const {
    return utf8_from_wide((path_ / wide_from_utf8(name)).wstring());
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& name) {
  std::ifstream in(std::filesystem::path(wide_from_utf8(name)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& name, std::string_view bytes) {
  std::ofstream out(std::filesystem::path(wide_from_utf8(name)),
                    std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline DWORD attributes_of(const std::string& name) {
  return GetFileAttributesW(std::filesystem::path(wide_from_utf8(name)).c_str());
}

inline void set_attributes(const std::string& name, DWORD attributes) {
  SetFileAttributesW(std::filesystem::path(wide_from_utf8(name)).c_str(), attributes);
}

}  // namespace decurly::testing
