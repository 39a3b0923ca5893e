#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace decurly::e2e {

/// A fresh directory under the system's temporary directory (mkdtemp),
/// removed with everything in it when the object goes away.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Writes `bytes` exactly (no line-end translation) to `name` inside the directory.
  std::filesystem::path write_file(const std::string& name, std::string_view bytes) const;
  /// The bytes of `name` inside the directory; throws when it cannot be read.
  std::string read_file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace decurly::e2e
