/*
 * Runs a table of paths through `split_path` and feeds the resulting parts to
 * `directory_to_search`, comparing both results with the expected text of each row.
 */
#include "files/path_parts.h"

#include <gtest/gtest.h>

namespace decurly {
namespace {

TEST(PathPartsTest, CutBeforeTheLastComponent) {
  struct Case {
    std::string_view path;
    std::string_view directory;
    std::string_view last_component;
    std::string_view directory_to_search;
  };
  // For "a/b//" the trailing slashes are skipped down to "a/b", the cut falls after index 1, and
  // "b//" keeps both. "/" is used up by the skipping, so its directory is empty.
  const Case cases[] = {
      {"in.txt", "", "in.txt", "."},
      {"docs/in.txt", "docs/", "in.txt", "docs/"},
      {"/in.txt", "/", "in.txt", "/"},
      {"/a/b/*.txt", "/a/b/", "*.txt", "/a/b/"},
      {"a//b", "a//", "b", "a//"},
      {"a/b/", "a/", "b/", "a/"},
      {"a/b//", "a/", "b//", "a/"},
      {"dir/", "", "dir/", "."},
      {"/", "", "/", "."},
      {"", "", "", "."},
  };
  for (const Case& c : cases) {
    const PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.last_component, c.last_component) << c.path;
    EXPECT_EQ(directory_to_search(parts), c.directory_to_search) << c.path;
  }
}

}  // namespace
}  // namespace decurly
