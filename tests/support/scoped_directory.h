#pragma once

#include <string>

namespace decurly::testing {

/// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class ScopedDirectory {
 public:
  ScopedDirectory();
  ~ScopedDirectory();
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_is_there(const std::string& path);

}  // namespace decurly::testing
