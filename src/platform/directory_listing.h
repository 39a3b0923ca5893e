#pragma once

#include <string>

namespace decurly {

/// The names in a directory, one at a time; the directory is closed on
/// every way out of a search.
class DirectoryListing {
 public:
  /// The names in directory `path` that the system offers for `pattern`
  /// (with the wildcards "*" and "?"): on Windows those that Windows' own
  /// search matches, its way (capitals and small letters alike, short names
  /// too); on POSIX systems every name, for the caller to match (see
  /// `matched_by_the_system`). An empty listing when `path` cannot be read
  /// as a directory.
  DirectoryListing(const std::string& path, const std::string& pattern);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  /// The next entry's name, or nullptr after the last one or on an error.
  /// The name lasts until the next call.
  const char* next();

  /// True when the system has matched the names against the pattern.
  static bool matched_by_the_system();

 private:
  void* directory_;  // the system's handle, null when none is open
};

}  // namespace decurly
