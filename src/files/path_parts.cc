#include "files/path_parts.h"

namespace decurly {

PathParts split_path(std::string_view path) {
  // Skip the slashes at the end first, so that "a/b/" is cut before "b/"
  // and not after it, which would leave an empty last component.
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  if (end == 0 || slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string_view directory_to_search(const PathParts& parts) {
  return parts.directory.empty() ? std::string_view(".") : parts.directory;
}

}  // namespace decurly
