#pragma once

#include <string>

namespace decurly {

/// The names in a directory, one at a time; the directory is closed on
/// every way out of a search.
class DirectoryListing {
 public:
  /// An empty listing when `path` cannot be read as a directory.
  explicit DirectoryListing(const std::string& path);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  /// The next entry's name, or nullptr after the last one or on an error.
  /// The name lasts until the next call.
  const char* next();

 private:
  void* directory_;  // the system's handle, null when none is open
};

}  // namespace decurly
