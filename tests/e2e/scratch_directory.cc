/*
 * Makes a uniquely named directory on construction and deletes the whole tree on destruction, with
 * helpers that move raw bytes in and out by name. A failed constructor throws, so the destructor
 * runs just for a directory that was made here.
 */
#include "e2e/scratch_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace decurly::e2e {

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "decurly-e2e-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Never throws: a directory left behind is not worth a crash in a test.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::write_file(const std::string& name,
                                                   std::string_view bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only when flushed; a failed open is caught here too, because the
  // stream stays in its failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string ScratchDirectory::read_file(const std::string& name) const {
  const std::filesystem::path file = path_ / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace decurly::e2e
