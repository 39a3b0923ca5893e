#pragma once

#include <string>
#include <vector>

namespace decurly::e2e {

/// The environment a program under test starts with, built afresh so that
/// what the developer's own shell exports (NO_COLOR, COLUMNS, LC_ALL, TMUX)
/// never changes a test's outcome:
///   PATH and HOME copied from the test process (PATH defaults to
///   /usr/local/bin:/usr/bin:/bin), TERM=xterm-256color, LANG=C.UTF-8 and
///   LC_ALL=C.UTF-8;
/// then `changes` applied in order: "NAME=value" sets NAME, a bare "NAME"
/// removes it. Entries come out as "NAME=value", sorted by name.
std::vector<std::string> child_environment(const std::vector<std::string>& changes);

/// The value of NAME in an environment made by `child_environment`, or "" when it is not set.
std::string environment_value(const std::vector<std::string>& environment, const std::string& name);

}  // namespace decurly::e2e
