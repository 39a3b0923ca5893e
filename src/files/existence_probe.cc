#include "files/existence_probe.h"

#include <string_view>

#include "files/path_parts.h"
#include "files/wildcard_match.h"
#include "platform/directory_listing.h"
#include "platform/file_calls.h"

namespace decurly {
namespace {

bool is_regular_file(const std::string& path) {
  FileFacts facts;
  return real_file_calls().facts_of_name(path.c_str(), facts) == 0 &&
         facts.kind == FileFacts::Kind::kRegular;
}

bool has_wildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

bool file_exists(const std::string& name) {
  // A zero byte would end the name early for the system, which would then
  // answer about some other file.
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const PathParts parts = split_path(name);
  if (!has_wildcard(parts.last_component)) return is_regular_file(name);

  // Wildcards in the directory part are taken literally, as the name of a
  // directory; only the last component is a pattern.
  DirectoryListing listing{std::string(directory_to_search(parts)),
                           std::string(parts.last_component)};
  std::string candidate(parts.directory);
  const std::size_t directory_length = candidate.size();
  while (const char* entry = listing.next()) {
    if (!DirectoryListing::matched_by_the_system() &&
        !wildcard_matches(parts.last_component, entry)) {
      continue;
    }
    candidate.resize(directory_length);
    candidate += entry;
    if (is_regular_file(candidate)) return true;
  }
  return false;
}

}  // namespace decurly
