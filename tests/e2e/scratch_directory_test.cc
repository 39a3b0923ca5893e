/*
 * Checks on the real file system that file contents survive a write and a read unchanged, that a
 * missing file throws, and that directories are distinct and removed with their contents.
 */
#include "e2e/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace decurly::e2e {
namespace {

TEST(ScratchDirectoryTest, KeepsBytesExactlyAndGoesAwayWithEverythingInIt) {
  // The explicit length carries the string past its embedded NUL; without it the text would stop
  // after 12 characters.
  const std::string bytes("line 1\r\nline\0 2\x1a\n", 18);
  std::filesystem::path path;
  {
    const ScratchDirectory directory;
    // Copied, because the object is gone when the path is checked below.
    path = directory.path();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    directory.write_file("in.txt", bytes);
    EXPECT_EQ(std::filesystem::file_size(path / "in.txt"), bytes.size());
    EXPECT_EQ(directory.read_file("in.txt"), bytes);
    std::filesystem::create_directory(path / "sub");
    directory.write_file("sub/more.txt", "x");
    EXPECT_THROW(directory.read_file("absent.txt"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScratchDirectoryTest, EachDirectoryIsNew) {
  const ScratchDirectory first;
  const ScratchDirectory second;
  EXPECT_NE(first.path(), second.path());
  EXPECT_TRUE(std::filesystem::is_empty(second.path()));
}

}  // namespace
}  // namespace decurly::e2e
