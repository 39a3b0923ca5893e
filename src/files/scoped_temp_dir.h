#pragma once

#include <string>
#include <string_view>

namespace decurly {

/// A fresh directory under $TMPDIR (or /tmp) for one test, removed with
/// everything in it when the test ends.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  /// `name` inside the directory.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

/// Makes `path` hold exactly `bytes`.
void write_file(const std::string& path, std::string_view bytes);

/// All the bytes of `path`; a missing file is a test failure.
std::string read_file(const std::string& path);

/// True when `path` exists in any form, a dangling symbolic link included.
bool path_exists(const std::string& path);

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

}  // namespace decurly
