#include "console/shown_lines.h"

#include <algorithm>
#include <cstring>

#include "console/code_page_437.h"
#include "core/byte_search.h"

namespace decurly {
namespace {

// What a sixteen-byte copy may write beyond the bytes it means.
constexpr std::size_t kCopySlack = 16;

constexpr bool is_printable_ascii(char byte) { return byte >= 0x20 && byte <= 0x7E; }

/// Copies the printable ASCII at `from`, at most `most` bytes of it, to
/// `out` and moves both on; returns how many bytes it copied.
/// Sixteen bytes are copied at a time, as they are looked at, so up to
/// kCopySlack bytes beyond those counted are written too.
std::size_t copy_printable_ascii(const char*& from, const char* end, char*& out, std::size_t most) {
  const char* const start = from;
  const char* const limit = from + std::min(most, static_cast<std::size_t>(end - from));
#if defined(__SSE2__)
  for (; limit - from >= 16; from += 16, out += 16) {
    const SixteenBytes bytes(from);
    bytes.store(out);
    const unsigned plain = bytes.between(0x20, 0x7E).bits();
    if (plain != 0xFFFFU) {
      const auto run = static_cast<std::size_t>(__builtin_ctz(~plain));
      from += run;
      out += run;
      return static_cast<std::size_t>(from - start);
    }
  }
  if (from != limit && end - from >= 16) {
    // Fewer than sixteen may go, but sixteen can be read: the first byte
    // that may not go stops the run as a byte that is not printable does.
    const SixteenBytes bytes(from);
    bytes.store(out);
    const unsigned stops = ~bytes.between(0x20, 0x7E).bits() | (1U << (limit - from));
    const auto run = static_cast<std::size_t>(__builtin_ctz(stops));
    from += run;
    out += run;
    return static_cast<std::size_t>(from - start);
  }
#endif
  while (from != limit && is_printable_ascii(*from)) *out++ = *from++;
  return static_cast<std::size_t>(from - start);
}

/// The line break, a CR LF or an LF, as two bytes to be written at once.
struct LineBreak {
  explicit LineBreak(std::string_view sent)
      : bytes{sent.empty() ? '\0' : sent[0], sent.size() > 1 ? sent[1] : '\0'},
        size(std::min<std::size_t>(sent.size(), 2)) {}
  char* put(char* out) const {
    std::memcpy(out, bytes, sizeof bytes);
    return out + size;
  }
  char bytes[2];
  std::size_t size;
};

}  // namespace

std::size_t shown_bytes_at_most(std::size_t count, const ScreenShape& shape) {
  // A byte of a line shows as at most three bytes of UTF-8 and brings at
  // most one wrap; a line end takes one byte at least and sends one break,
  // and a last line without one is ended all the same.
  return (count + 1) * (3 + shape.line_break.size()) + kCopySlack;
}

char* show_lines_from_column_1(std::string_view lines, const ScreenShape& shape, char* out) {
  const char* from = lines.data();
  const char* const end = from + lines.size();
  const char* line_start = from;
  const LineBreak line_break(shape.line_break);
  std::size_t room = shape.width;  // columns left in the screen line
  while (from != end) {
    // Lines shown on "SCRN:" are mostly printable ASCII, shown as itself:
    // as much of it as the screen line has room for goes in at once.
    room -= copy_printable_ascii(from, end, out, room);
    if (room == 0) {
      // The line is full: its wrap goes out before the next character or
      // the line end, whichever comes, so it can go out now.
      out = line_break.put(out);
      room = shape.width;
      continue;
    }
    if (from == end) break;
    if (*from == '\r') {
      out = line_break.put(out);
      room = shape.width;
      from += std::min<std::ptrdiff_t>(2, end - from);
      line_start = from;
      continue;
    }
    for (const char byte : shown_character(static_cast<unsigned char>(*from), shape.utf8)) {
      *out++ = byte;
    }
    ++from;
    --room;
  }
  // A last line without a CR: the wrap that its last character may still
  // owe, and its line end.
  if (line_start != end) {
    if (room == 0) out = line_break.put(out);
    out = line_break.put(out);
  }
  return out;
}

}  // namespace decurly
