#include "conversion/line_batch.h"

#include <cstring>

#include "core/byte_search.h"
#include "files/input_stream.h"
#include "files/line_end_bytes.h"
#include "strip/strip_codes.h"

namespace decurly {

namespace {

const char* last_carriage_return(const char* from, const char* to) {
  return static_cast<const char*>(
      memrchr(from, kCarriageReturn, static_cast<std::size_t>(to - from)));
}

/// The start of the first line in [`bytes`, `end`) longer than kTextLimit,
/// or `end`. Every line but the last ends inside the range.
const char* first_line_too_long(const char* bytes, const char* end) {
  const char* line = bytes;
  // Within any kTextLimit + 1 bytes from the start of a line that is not
  // too long lies its CR; the last CR there starts a line behind it.
  while (static_cast<std::size_t>(end - line) > kTextLimit) {
    const char* cr = last_carriage_return(line, line + kTextLimit + 1);
    if (cr == nullptr) return line;
    line = cr + 1;
    if (line < end && *line == kLineFeed) ++line;
  }
  return end;
}

/// Makes `out` hold at least `size` bytes.
void make_room(std::vector<char>& out, std::size_t size) {
  if (out.size() < size) out.resize(size + size / 4);
}

}  // namespace

std::size_t end_of_whole_lines(const char* bytes, std::size_t count) {
  if (count < 2) return 0;
  const char* cr = last_carriage_return(bytes, bytes + count - 1);
  if (cr == nullptr) return 0;
  return static_cast<std::size_t>(cr - bytes) + (cr[1] == kLineFeed ? 2 : 1);
}

std::size_t end_of_first_line(const char* bytes, std::size_t count) {
  if (count < 2) return 0;
  const auto* cr = static_cast<const char*>(std::memchr(bytes, kCarriageReturn, count - 1));
  if (cr == nullptr) return 0;
  return static_cast<std::size_t>(cr - bytes) + (cr[1] == kLineFeed ? 2 : 1);
}

std::size_t length_before_ctrl_z(const char* bytes, std::size_t count) {
  const auto* ctrl_z = static_cast<const char*>(std::memchr(bytes, kCtrlZ, count));
  return ctrl_z != nullptr ? static_cast<std::size_t>(ctrl_z - bytes) : count;
}

bool stays_as_it_is(const char* bytes, std::size_t count, bool ends_the_data) {
  if (count == 0) return true;
  // Whole lines of a batch that does not end the data end in a line end.
  if (ends_the_data &&
      (count < 2 || bytes[count - 2] != kCarriageReturn || bytes[count - 1] != kLineFeed)) {
    return false;
  }
  const char* const end = bytes + count;
  const char* at = bytes;
#if defined(__SSE2__)
  // The last CR of a batch is followed by its LF, or it is lone: the look
  // at the byte behind each CR stops one byte short of the end.
  for (; end - at > 16; at += 16) {
    const SixteenBytes here(at);
    const ByteMatches lone =
        here.equal_to(kCarriageReturn).but_not(SixteenBytes(at + 1).equal_to(kLineFeed));
    if ((lone | here.equal_to('{')).bits() != 0) return false;
  }
#endif
  for (; at < end; ++at) {
    if (*at == '{') return false;
    if (*at == kCarriageReturn && (at + 1 == end || at[1] != kLineFeed)) return false;
  }
  return first_line_too_long(bytes, end) == end;
}

ConvertedBatch convert_line_batch(const char* bytes, std::size_t count, bool ends_the_data,
                                  std::vector<char>& out) {
  const char* const end = first_line_too_long(bytes, bytes + count);
  std::size_t made = 0;
  // Each piece is a run of lines that end in CR LF, which are stripped in
  // one stretch as they are, then one line that ends otherwise: at a CR on
  // its own, or at the end of the data. That line gets a CR LF.
  for (const char* piece = bytes; piece < end;) {
    const char* lone_cr = first_lone_carriage_return(piece, end);
    const char* last_cr = last_carriage_return(piece, lone_cr);
    const char* line = last_cr != nullptr ? last_cr + 2 : piece;
    const auto stretch = static_cast<std::size_t>(line - piece);
    const auto line_length = static_cast<std::size_t>(lone_cr - line);
    const bool ends_otherwise = lone_cr < end || (ends_the_data && line_length > 0);
    make_room(out, made + stretch + line_length + 2);
    made += strip_codes(piece, stretch, out.data() + made);
    if (ends_otherwise) {
      made += strip_codes(line, line_length, out.data() + made);
      out[made++] = '\r';
      out[made++] = '\n';
    }
    piece = lone_cr + 1;
  }
  return {made, end != bytes + count};
}

}  // namespace decurly
