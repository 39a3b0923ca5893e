#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "files/screen_lines.h"

namespace decurly {

/// One place Outfile's lines can go: a file or standard output, a device
/// that discards or shows them, or one that refuses them. OutputStream
/// hands each request to the writer its name chose; the requests are the
/// ones OutputStream describes.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  virtual void write_a_line(std::string_view text) = 0;
  virtual char* room_for_lines(std::size_t count) = 0;
  virtual void add_lines(std::size_t count) = 0;
  virtual void write_lines(std::string_view lines) = 0;
  virtual void copy_lines(std::uint64_t offset, std::size_t count) = 0;
  virtual void finish() = 0;
  virtual bool copies_inside_the_system() const { return false; }
  virtual bool writes_to_a_descriptor() const { return false; }
  virtual bool writes_stretches_where_they_lie() const { return false; }
  virtual std::unique_ptr<ScreenForm> form_for_lines() { return nullptr; }
  virtual void write_made_lines(std::string_view lines, std::string_view /*made*/,
                                const ScreenForm& /*form*/) {
    write_lines(lines);
  }
};

}  // namespace decurly
