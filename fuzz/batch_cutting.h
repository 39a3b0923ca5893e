#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/line_batch.h"

namespace decurly::testing {

/// A batch size from one byte of the fuzz input: tiny batches put a cut
/// behind nearly every line; the largest keep lines at the limit whole.
inline std::size_t batch_size_for(std::uint8_t choice) {
  return choice < 128 ? 1 + choice % 64 : 1 + (choice - 128) * 512;
}

/// One batch of `file` as the cutting thread cuts it, and as a stripper
/// thread finds it when read.
struct CutBatch {
  const char* bytes;
  std::size_t length;      ///< up to the first Ctrl-Z
  bool ends_the_data;      ///< nothing behind it is converted
  std::size_t next_start;  ///< where the next batch starts
};

/// The batch that starts at `start`: cut at the first line end from
/// `batch_size` - 1 bytes in whose next byte is there; without one, it
/// runs to the end of the data.
inline CutBatch cut_batch(const std::string& file, std::size_t start, std::size_t batch_size) {
  std::size_t cut = file.size();
  bool ends_the_data = true;
  const std::size_t from = start + batch_size - 1;
  if (from < file.size()) {
    if (const std::size_t end = end_of_first_line(file.data() + from, file.size() - from)) {
      cut = from + end;
      ends_the_data = false;
    }
  }
  const char* bytes = file.data() + start;
  const std::size_t length = length_before_ctrl_z(bytes, cut - start);
  return {bytes, length, ends_the_data || length < cut - start, cut};
}

}  // namespace decurly::testing
