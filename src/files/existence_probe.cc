#include "files/existence_probe.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "files/path_parts.h"
#include "files/wildcard_match.h"

namespace decurly {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool has_wildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// Closes the directory on every way out of the search.
class DirectoryListing {
 public:
  explicit DirectoryListing(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~DirectoryListing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  /// The next entry's name, or nullptr after the last one or on an error.
  const char* next() {
    if (dir_ == nullptr) return nullptr;
    const dirent* entry = ::readdir(dir_);
    return entry != nullptr ? entry->d_name : nullptr;
  }

 private:
  DIR* dir_;
};

}  // namespace

bool file_exists(const std::string& name) {
  // A zero byte would end the name early for the system, which would then
  // answer about some other file.
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const PathParts parts = split_path(name);
  if (!has_wildcard(parts.last_component)) return is_regular_file(name);

  // Wildcards in the directory part are taken literally, as the name of a
  // directory; only the last component is a pattern.
  DirectoryListing listing{std::string(directory_to_search(parts))};
  std::string candidate(parts.directory);
  const std::size_t directory_length = candidate.size();
  while (const char* entry = listing.next()) {
    if (!wildcard_matches(parts.last_component, entry)) continue;
    candidate.resize(directory_length);
    candidate += entry;
    if (is_regular_file(candidate)) return true;
  }
  return false;
}

}  // namespace decurly
