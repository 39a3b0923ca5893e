#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "files/posix_calls.h"

namespace decurly {

/// Which file a name or descriptor stands for: the same-file guard compares
/// Outfile's with Infile's.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& info);

/// Infile as decurly opened it: its descriptor and what it was like then.
/// The size and modification time of a regular file are looked at again
/// after every read and copy and at the end of the run, so that a file that
/// another program shortens, extends or rewrites meanwhile ends the run
/// instead of leaving in Outfile lines the file never held at one time.
struct OpenedFile {
  int descriptor = -1;  ///< -1: a device name, no file
  FileIdentity identity;
  bool regular = false;  ///< only a regular file's size and time are watched
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
};

/// `info` is what fstat said of `descriptor` just after it was opened.
OpenedFile opened_file(int descriptor, const struct stat& info);

/// Fails with error 70 ("Infile changed while it was converted") at
/// kReadInput unless `file`, when regular, still has its size and
/// modification time (or cannot be looked at any more).
void fail_if_changed(PosixCalls& calls, const OpenedFile& file);

/// The same failure, for a read or copy that found fewer bytes than the
/// file held when it was opened, or more.
[[noreturn]] void fail_as_changed();

}  // namespace decurly
