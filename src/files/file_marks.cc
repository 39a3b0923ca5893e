#include "files/file_marks.h"

#include "console/failure.h"

namespace decurly {

FileIdentity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

OpenedFile opened_file(int descriptor, const struct stat& info) {
  OpenedFile file;
  file.descriptor = descriptor;
  file.identity = identity_of(info);
  file.regular = S_ISREG(info.st_mode);
  if (file.regular) {
    file.size = static_cast<std::uint64_t>(info.st_size);
    file.modified_seconds = info.st_mtim.tv_sec;
    file.modified_nanoseconds = info.st_mtim.tv_nsec;
  }
  return file;
}

void fail_if_changed(PosixCalls& calls, const OpenedFile& file) {
  // Every write to a file moves its modification time before the bytes
  // change, so a read or copy that ends before this look, and finds the
  // time and size as they were, read what the file held when it was opened.
  // A pipe or a device has no such marks; it is read once, as it comes.
  if (!file.regular) return;
  struct stat now {};
  if (calls.fstat(file.descriptor, &now) != 0 ||
      static_cast<std::uint64_t>(now.st_size) != file.size ||
      now.st_mtim.tv_sec != file.modified_seconds ||
      now.st_mtim.tv_nsec != file.modified_nanoseconds) {
    fail_as_changed();
  }
}

void fail_as_changed() {
  // Another program holds the file and is writing it: the table's sharing
  // violation, at the place where Infile is read.
  fail(error::kFileInUse, Location::kReadInput);
}

}  // namespace decurly
