#pragma once

#include <string_view>

namespace decurly {

/// A path cut before its last component, after the last of the platform's
/// `path_separators` ("/", and on Windows also "\" and a drive's ":").
/// Separators at the end belong to the last component, so "a/b/" is
/// {"a/", "b/"}; a bare name has an empty directory, and "/x" has the
/// directory "/".
struct PathParts {
  std::string_view directory;       ///< up to and including the slash before the last component
  std::string_view last_component;  ///< the rest
};

PathParts split_path(std::string_view path);

/// The directory to look in for the last component: `directory` itself, or
/// "." when it is empty.
std::string_view directory_to_search(const PathParts& parts);

}  // namespace decurly
