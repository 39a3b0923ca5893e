#include "files/file_marks.h"

#include "core/failure.h"

namespace decurly {

void fail_if_changed(FileCalls& calls, const OpenedFile& file) {
  // Every write to a file moves its modification time before the bytes
  // change, so a read or copy that ends before this look, and finds the
  // time and size as they were, read what the file held when it was opened.
  // A pipe or a device has no such marks; it is read once, as it comes.
  if (!file.regular()) return;
  FileFacts now;
  if (calls.facts_of(file.descriptor, now) != 0 || now.size != file.facts.size ||
      now.modified_seconds != file.facts.modified_seconds ||
      now.modified_nanoseconds != file.facts.modified_nanoseconds) {
    fail_as_changed();
  }
}

void fail_as_changed() {
  // Another program holds the file and is writing it: error 70, as for any
  // file in use, at the place where Infile is read.
  fail(error::kFileInUse, Location::kReadInput);
}

}  // namespace decurly
