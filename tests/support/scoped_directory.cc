/*
 * Gives tests files and directories of their own and undoes the changes at the end of a scope.
 * Both destructors use the error_code overloads, since an exception leaving a destructor would end
 * the process. The working directory belongs to the whole process, so nested scopes must end in
 * reverse order, as local variables do.
 */
#include "support/scoped_directory.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace decurly::testing {

// std::filesystem rather than mkdtemp, so that the tests of decurly.exe
// have their directories too: under $TMPDIR or /tmp, or Windows' TEMP. A
// name that is taken already is never used: create_directory says so.
ScopedDirectory::ScopedDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("decurly-test-" + std::to_string(seed()));
    std::error_code error;
    // False without an error means that the directory already exists, so another number is tried;
    // a real error ends the search at once.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (error) throw std::runtime_error("cannot make a directory in " + base.string());
  }
  throw std::runtime_error("no free directory name in " + base.string());
}

ScopedDirectory::~ScopedDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file sets the fail bit of `bytes` here, but str() still returns the empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_is_there(const std::string& path) {
  std::error_code ignored;
  const auto type = std::filesystem::symlink_status(path, ignored).type();
  // A status that cannot be determined gives none and counts as absent.
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& directory)
    : previous_(std::filesystem::current_path().string()) {
  // If this throws, the destructor does not run, and the old directory is still the current one.
  std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace decurly::testing
