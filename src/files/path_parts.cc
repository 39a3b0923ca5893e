#include "files/path_parts.h"

#include "platform/path_separators.h"

namespace decurly {

PathParts split_path(std::string_view path) {
  const std::string_view separators = path_separators();
  // Skip the slashes at the end first, so that "a/b/" is cut before "b/"
  // and not after it, which would leave an empty last component.
  std::size_t end = path.size();
  while (end > 0 && separators.find(path[end - 1]) != std::string_view::npos) --end;
  const std::size_t slash = path.find_last_of(separators, end == 0 ? 0 : end - 1);
  if (end == 0 || slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string_view directory_to_search(const PathParts& parts) {
  return parts.directory.empty() ? std::string_view(".") : parts.directory;
}

}  // namespace decurly
