#pragma once

#include <cstddef>
#include <string>

namespace decurly {

/// The bytes of a line are at most this many; a longer line fails with error 15.
constexpr std::size_t kTextLimit = 32750;

/// File 1: Infile read line by line. A line ends at CR or CR LF; a lone LF
/// belongs to the line; a Ctrl-Z ends the input and nothing after it is read.
/// Every failure goes through `fail` (error number by reason, Location kOpenInput,
/// kReadInput or kLineLength); nothing is returned for the caller to check.
class InputStream {
 public:
  static constexpr std::size_t kDefaultBlockSize = 128 * 1024;

  /// Open for reading: `name` as typed, trimmed of blanks. Device names
  /// ("KYBD:", "COM1:", ...) are recognised on its first five characters.
  /// `block_size` is the size of each read; tests use 1, 2 and 128.
  explicit InputStream(const std::string& name, std::size_t block_size = kDefaultBlockSize);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  /// The end-of-file test: true when no further line can be read. Consumes nothing.
  bool at_end();

  /// Replaces `line` with the next line, without its line end. Reuses
  /// `line`'s storage, so the steady state allocates nothing.
  void read_a_line(std::string& line);

  /// The open file's device and inode, for the same-file guard; false for a device name.
  bool identity(unsigned long& device, unsigned long& inode) const;
};

}  // namespace decurly
