#pragma once

#include <string>
#include <string_view>

namespace decurly::testing {

/// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class ScopedDirectory {
 public:
  ScopedDirectory();
  ~ScopedDirectory();
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;

  const std::string& path() const { return path_; }
  /// `name` inside the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

/// All the bytes of `path`; a file that cannot be read fails the test.
std::string read_file(const std::string& path);
/// Makes `path` hold exactly `bytes`.
void write_file(const std::string& path, std::string_view bytes);
/// True when `path` exists in any form, a dangling symbolic link included.
bool file_is_there(const std::string& path);

/// Works in `directory` for one scope, for names without a directory part.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& directory);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace decurly::testing
