#include "platform/directory_listing.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide_text.h"

namespace decurly {
namespace {

struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  bool entry_unread = false;  ///< FindFirstFileW's entry, not handed out yet
  std::string name;           ///< the last name handed out, in UTF-8
};

}  // namespace

DirectoryListing::DirectoryListing(const std::string& path) : directory_(nullptr) {
  auto* search = new Search;
  std::wstring pattern = wide_from_utf8(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
      pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  search->handle = FindFirstFileW(pattern.c_str(), &search->entry);
  search->entry_unread = search->handle != INVALID_HANDLE_VALUE;
  directory_ = search;
}

DirectoryListing::~DirectoryListing() {
  auto* search = static_cast<Search*>(directory_);
  if (search->handle != INVALID_HANDLE_VALUE) FindClose(search->handle);
  delete search;
}

const char* DirectoryListing::next() {
  auto* search = static_cast<Search*>(directory_);
  if (search->handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!search->entry_unread && !FindNextFileW(search->handle, &search->entry)) return nullptr;
  search->entry_unread = false;
  search->name = utf8_from_wide(search->entry.cFileName);
  return search->name.c_str();
}

}  // namespace decurly
