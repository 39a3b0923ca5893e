#include "platform/directory_listing.h"

#include <dirent.h>

namespace decurly {

DirectoryListing::DirectoryListing(const std::string& path) : directory_(::opendir(path.c_str())) {}

DirectoryListing::~DirectoryListing() {
  if (directory_ != nullptr) ::closedir(static_cast<DIR*>(directory_));
}

const char* DirectoryListing::next() {
  if (directory_ == nullptr) return nullptr;
  const dirent* entry = ::readdir(static_cast<DIR*>(directory_));
  return entry != nullptr ? entry->d_name : nullptr;
}

}  // namespace decurly
