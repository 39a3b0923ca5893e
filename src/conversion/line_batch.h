#pragma once

#include <cstddef>
#include <vector>

namespace decurly {

// A line batch is a piece of Infile as read, cut behind a line end: a line
// ends at a CR, and an LF right behind the CR belongs to that line end. Any
// number of batches can be converted at once, each on its own, and their
// results put one behind the other are the converted file.

/// Where the whole lines at the start of `bytes` end: behind the last line
/// end whose next byte is among the `count` bytes (behind its LF, when the
/// next byte is one). 0 when there is no such line end.
std::size_t end_of_whole_lines(const char* bytes, std::size_t count);

/// Where the first line end among the `count` bytes is over: behind its
/// CR, or behind its LF when one follows. Only a line end whose next byte
/// is among them counts; 0 when there is none.
std::size_t end_of_first_line(const char* bytes, std::size_t count);

/// The bytes before the first Ctrl-Z, where the data ends; `count` when
/// there is none.
std::size_t length_before_ctrl_z(const char* bytes, std::size_t count);

/// True when converting the `count` bytes of a line batch would give the
/// same bytes: they hold no "{", every line ends in CR LF (the last one
/// too, when `ends_the_data`) and none is longer than kTextLimit.
bool stays_as_it_is(const char* bytes, std::size_t count, bool ends_the_data);

/// What `convert_line_batch` made.
struct ConvertedBatch {
  std::size_t length = 0;      ///< bytes at the front of the output
  bool line_too_long = false;  ///< it stopped before a line longer than kTextLimit
};

/// Converts the `count` bytes of a line batch into `out`: every line
/// stripped of its codes and ended with CR LF, as the line reader and the
/// stripper would make it line by line. When `ends_the_data`, bytes behind
/// the last line end are one more line. Stops before the first line that is
/// longer than kTextLimit. `out` is made larger when it is too small.
ConvertedBatch convert_line_batch(const char* bytes, std::size_t count, bool ends_the_data,
                                  std::vector<char>& out);

}  // namespace decurly
