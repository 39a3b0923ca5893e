/*
 * Checks the environment built for a program under test: it starts from fixed values whatever the
 * test process exports, and changes then apply one after another. Variables are planted in the
 * test process for the length of one test and put back afterwards. Results are checked by value,
 * by the number of entries with a name, or by both.
 */
#include "e2e/child_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace decurly::e2e {
namespace {

// Sets a variable in the test process for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string before setenv runs, because the pointer from getenv may go stale once
    // the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as the string literals used
  // here do.
  const char* name_;
  // Empty when the variable was unset before; the destructor then removes it instead of leaving an
  // empty value behind.
  std::optional<std::string> old_;
};

int entries_named(const std::vector<std::string>& environment, const std::string& name) {
  return static_cast<int>(
      std::count_if(environment.begin(), environment.end(),
                    [&](const std::string& entry) { return entry.starts_with(name + "="); }));
}

TEST(ChildEnvironmentTest, StartsFreshWithATerminalAndAUtf8Locale) {
  const ScopedVariable no_color("NO_COLOR", "1");
  const ScopedVariable columns("COLUMNS", "132");
  const ScopedVariable lc_all("LC_ALL", "POSIX");
  const std::vector<std::string> environment = child_environment({});
  EXPECT_EQ(environment_value(environment, "TERM"), "xterm-256color");
  EXPECT_EQ(environment_value(environment, "LANG"), "C.UTF-8");
  EXPECT_EQ(environment_value(environment, "LC_ALL"), "C.UTF-8");
  const char* path = std::getenv("PATH");
  EXPECT_EQ(environment_value(environment, "PATH"),
            path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(entries_named(environment, "NO_COLOR"), 0);
  EXPECT_EQ(entries_named(environment, "COLUMNS"), 0);
}

TEST(ChildEnvironmentTest, ChangesSetAndRemoveInOrder) {
  struct Case {
    std::vector<std::string> changes;
    std::string name;
    int entries;
    std::string value;
  };
  // The entry count tells an empty value from a missing one, since environment_value returns ""
  // for both: "EMPTY=" leaves one entry, a bare "LC_ALL" none.
  const Case kCases[] = {
      {{"TERM=dumb"}, "TERM", 1, "dumb"},
      {{"NO_COLOR=1"}, "NO_COLOR", 1, "1"},
      {{"EMPTY="}, "EMPTY", 1, ""},
      {{"LC_ALL"}, "LC_ALL", 0, ""},
      {{"NO_COLOR=1", "NO_COLOR"}, "NO_COLOR", 0, ""},
      {{"TERM", "TERM=vt100"}, "TERM", 1, "vt100"},
      {{"VALUE=a=b"}, "VALUE", 1, "a=b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.changes));
    const std::vector<std::string> environment = child_environment(c.changes);
    EXPECT_EQ(entries_named(environment, c.name), c.entries);
    EXPECT_EQ(environment_value(environment, c.name), c.value);
  }
}

}  // namespace
}  // namespace decurly::e2e
