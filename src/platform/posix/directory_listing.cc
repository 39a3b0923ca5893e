#include "platform/directory_listing.h"

#include <dirent.h>

namespace decurly {

// The shell's wildcards are the shell's, not the system's: decurly matches
// them itself.
DirectoryListing::DirectoryListing(const std::string& path, const std::string&)
    : directory_(::opendir(path.c_str())) {}

bool DirectoryListing::matched_by_the_system() { return false; }

DirectoryListing::~DirectoryListing() {
  if (directory_ != nullptr) ::closedir(static_cast<DIR*>(directory_));
}

const char* DirectoryListing::next() {
  if (directory_ == nullptr) return nullptr;
  const dirent* entry = ::readdir(static_cast<DIR*>(directory_));
  return entry != nullptr ? entry->d_name : nullptr;
}

}  // namespace decurly
