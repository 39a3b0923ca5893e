#include "e2e/child_environment.h"

#include <cstdlib>
#include <map>

namespace decurly::e2e {

namespace {

constexpr const char* kFallbackPath = "/usr/local/bin:/usr/bin:/bin";

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
  // A map keyed by name, so that a change replaces an entry instead of
  // adding a second one that some programs would read first.
  std::map<std::string, std::string> variables;
  const char* path = std::getenv("PATH");
  variables["PATH"] = path != nullptr ? path : kFallbackPath;
  if (const char* home = std::getenv("HOME")) variables["HOME"] = home;
  variables["TERM"] = "xterm-256color";
  variables["LANG"] = "C.UTF-8";
  variables["LC_ALL"] = "C.UTF-8";

  for (const std::string& change : changes) {
    const auto equals = change.find('=');
    if (equals == std::string::npos) {
      variables.erase(change);
    } else {
      variables[change.substr(0, equals)] = change.substr(equals + 1);
    }
  }

  std::vector<std::string> environment;
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

std::string environment_value(const std::vector<std::string>& environment,
                              const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return "";
}

}  // namespace decurly::e2e
