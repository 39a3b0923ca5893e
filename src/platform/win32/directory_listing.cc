/*
 * Lists the names that match a pattern, using the Windows find calls. The constructor starts the
 * search and already receives the first entry, next() hands that one out before it asks for
 * another, and the destructor ends the search. Their shared state is a Search behind the untyped
 * directory_ pointer.
 */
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

DirectoryListing::DirectoryListing(const std::string& path, const std::string& pattern)
    : directory_(nullptr) {
  auto* search = new Search;
  std::wstring full_pattern = wide_from_utf8(path);
  // "C:" gets no backslash, since "C:\*" would mean the root and not the drive's current folder.
  // An empty path leaves the pattern alone.
  if (!full_pattern.empty() && full_pattern.back() != L'\\' && full_pattern.back() != L'/' &&
      full_pattern.back() != L':') {
    full_pattern += L'\\';
  }
  full_pattern += wide_from_utf8(pattern);
  search->handle = FindFirstFileW(full_pattern.c_str(), &search->entry);
  search->entry_unread = search->handle != INVALID_HANDLE_VALUE;
  directory_ = search;
}

DirectoryListing::~DirectoryListing() {
  auto* search = static_cast<Search*>(directory_);
  if (search->handle != INVALID_HANDLE_VALUE) FindClose(search->handle);
  delete search;
}

// Windows matches "*" and "?" itself, as its users know them.
bool DirectoryListing::matched_by_the_system() { return true; }

const char* DirectoryListing::next() {
  auto* search = static_cast<Search*>(directory_);
  if (search->handle == INVALID_HANDLE_VALUE) return nullptr;
  // The unread first entry has to short-circuit FindNextFileW, which would overwrite it.
  if (!search->entry_unread && !FindNextFileW(search->handle, &search->entry)) return nullptr;
  search->entry_unread = false;
  search->name = utf8_from_wide(search->entry.cFileName);
  // The pointer is good until the following next() or the end of the listing.
  return search->name.c_str();
}

}  // namespace decurly
