#include "files/existence_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scoped_directory.h"

namespace decurly {
namespace {

// One directory with every kind of entry the probe must tell apart.
class ExistenceProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(dir_.file("doc.txt"), "text");
    testing::write_file(dir_.file("notes.md"), "");  // empty still counts
    testing::write_file(dir_.file(".profile"), "dot-file");
    testing::write_file(dir_.file("[ab].txt"), "brackets in the name");
    ASSERT_EQ(::mkdir(dir_.file("folder").c_str(), 0755), 0);
    testing::write_file(dir_.file("folder/inner.txt"), "inner");
    ASSERT_EQ(::mkdir(dir_.file("only_dirs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.file("only_dirs/sub.txt").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.file("letters").c_str(), 0755), 0);
    testing::write_file(dir_.file("letters/a.txt"), "a");
    ASSERT_EQ(::symlink("doc.txt", dir_.file("link_to_doc").c_str()), 0);
    ASSERT_EQ(::symlink("folder", dir_.file("link_to_folder").c_str()), 0);
    ASSERT_EQ(::symlink("gone.txt", dir_.file("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir_.file("pipe").c_str(), 0644), 0);
  }

  testing::ScopedDirectory dir_;
};

struct ProbeCase {
  const char* name;
  bool exists;
};

// Names relative to the fixture directory.
const ProbeCase kProbeCases[] = {
    {"doc.txt", true},
    {"notes.md", true},
    {".profile", true},  // no entry is hidden on Linux
    {"link_to_doc", true},
    {"folder/inner.txt", true},
    {"[ab].txt", true},
    {"missing.txt", false},
    {"DOC.TXT", false},  // case counts
    {"folder", false},
    {"folder/", false},
    {"link_to_folder", false},
    {"dangling", false},
    {"pipe", false},
    {"nowhere/doc.txt", false},
    {"doc.txt/", false},
    {"doc.txt/x", false},
    // Wildcards in the last component.
    {"*.txt", true},
    {"*", true},
    {"d?c.txt", true},
    {"*.zzz", false},
    {"folder/*.txt", true},
    {"folder/*.md", false},
    {"only_dirs/*", false},  // a match that is a directory does not count
    {"link_to_d?c", true},
    {"dangl*", false},
    {"pip?", false},
    {"nowhere/*", false},
    {".pro*", true},
    {"*profile", false},  // a wildcard never matches a leading dot
    {".*", true},
    {"letters/[ab].txt", false},  // "[" is no character class: only "a.txt" is there
    {"letters/?.txt", true},
    {"[ab]*", true},
    {"fold*/inner.txt", false},  // only the last component is a pattern
    {"*.txt/", false},
};

TEST_F(ExistenceProbeTest, AbsoluteNames) {
  for (const ProbeCase& c : kProbeCases) {
    EXPECT_EQ(file_exists(dir_.path() + "/" + c.name), c.exists) << c.name;
  }
}

TEST_F(ExistenceProbeTest, NamesWithoutADirectoryAreLookedUpInTheWorkingDirectory) {
  testing::ScopedWorkingDirectory here(dir_.path());
  for (const ProbeCase& c : kProbeCases) {
    EXPECT_EQ(file_exists(c.name), c.exists) << c.name;
  }
}

TEST_F(ExistenceProbeTest, NamesNoFileCanHave) {
  EXPECT_FALSE(file_exists(""));
  // The system would stop at the zero byte and answer for "doc.txt".
  EXPECT_FALSE(file_exists(dir_.file(std::string("doc.txt\0.bak", 12))));
  EXPECT_FALSE(file_exists(dir_.file(std::string(5000, 'x'))));
}

TEST_F(ExistenceProbeTest, LongNamesAreNotCut) {
  const std::string folder = dir_.file(std::string(100, 'd'));
  const std::string long_name(200, 'n');
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  testing::write_file(folder + "/" + long_name, "x");
  const std::string full = folder + "/" + long_name;
  ASSERT_GT(full.size(), 255u);
  EXPECT_TRUE(file_exists(full));
  EXPECT_TRUE(file_exists(folder + "/" + long_name.substr(0, 150) + "*"));
}

}  // namespace
}  // namespace decurly
