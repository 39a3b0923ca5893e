/*
 * Checks that files come back byte for byte, that a directory vanishes with its contents at the
 * end of its scope, and that two live directories differ.
 */
#include "support/scoped_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace decurly::testing {
namespace {

TEST(ScopedDirectoryTest, KeepsBytesExactlyAndGoesAwayWithEverythingInIt) {
  // The explicit length keeps the NUL in the middle; without it the string would stop after 12
  // bytes.
  const std::string bytes("line 1\r\nline\0 2\x1a\n", 18);
  std::filesystem::path path;
  {
    const ScopedDirectory directory;
    path = directory.path();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    write_file(directory.file("in.txt"), bytes);
    // The size on disk shows a line-end translation that reading back could undo.
    EXPECT_EQ(std::filesystem::file_size(path / "in.txt"), bytes.size());
    EXPECT_EQ(read_file(directory.file("in.txt")), bytes);
    std::filesystem::create_directory(path / "sub");
    write_file(directory.file("sub/more.txt"), "x");
    EXPECT_THROW(read_file(directory.file("absent.txt")), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScopedDirectoryTest, EachDirectoryIsNew) {
  const ScopedDirectory first;
  const ScopedDirectory second;
  EXPECT_NE(first.path(), second.path());
  EXPECT_TRUE(std::filesystem::is_empty(second.path()));
}

}  // namespace
}  // namespace decurly::testing
