#pragma once

#include "platform/file_calls.h"

namespace decurly {

/// Infile as decurly opened it: its descriptor and what the system said of
/// it then. The size and modification time of a regular file are looked at
/// again after every read and copy and at the end of the run, so that a
/// file that another program shortens, extends or rewrites meanwhile ends
/// the run instead of leaving in Outfile lines the file never held at one
/// time.
struct OpenedFile {
  int descriptor = -1;  ///< -1: a device name, no file
  FileFacts facts;

  bool regular() const { return facts.kind == FileFacts::Kind::kRegular; }
  /// `other` is this very file, under whatever name.
  bool is(const FileFacts& other) const { return descriptor >= 0 && facts.same_file_as(other); }
};

/// Fails with error 70 ("Infile changed while it was converted") at
/// kReadInput unless `file`, when regular, still has its size and
/// modification time (or cannot be looked at any more).
void fail_if_changed(FileCalls& calls, const OpenedFile& file);

/// The same failure, for a read or copy that found fewer bytes than the
/// file held when it was opened, or more.
[[noreturn]] void fail_as_changed();

}  // namespace decurly
