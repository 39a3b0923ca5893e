#pragma once

#include <cstddef>
#include <vector>

namespace decurly {

// A line batch is a piece of Infile as read, cut behind a line end: a line
// ends at a CR, and an LF right behind the CR belongs to that line end. Any
// number of batches can be converted at once, each on its own, and their
// results put one behind the other are the converted file.

/// How `with_crlf_line_ends` moves bytes with lone CRs among them: the
/// fastest way this processor has (`byte_shuffles_available`), or the
/// sixteen-byte moves every one has.
enum class LineEndMoves { kFastest, kSixteenBytes };

/// Where `with_crlf_line_ends` stopped.
struct MadeCrlf {
  const char* in;  ///< the first "{", or the limit it was given
  char* out;       ///< the end of what it wrote
};

/// Lines with no "{" only have their line ends made CR LF: copies the bytes
/// from `in` to the first "{" or to `limit` to `out`, an LF behind every CR
/// that has none (a CR as the last byte of the batch, which ends at `end`,
/// included), and adds the CRs to `line_ends`. What it writes is at most
/// twice as long; `out` has room for twice the bytes from `in` to `limit`
/// and two more.
MadeCrlf with_crlf_line_ends(const char* in, const char* limit, const char* end, char* out,
                             std::size_t& line_ends, LineEndMoves moves = LineEndMoves::kFastest);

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

/// Lines that stay as they are, or lines that change, at the start of what
/// is left of a line batch.
struct BatchPiece {
  std::size_t length = 0;  ///< the bytes of the batch it takes
  bool stays = false;      ///< `stays_as_it_is` holds for it
  std::size_t lines = 0;   ///< for a piece that stays, its lines
};

/// How `split_line_batch` looks through lines that may stay as they are:
/// as many bytes at a time as this processor can, or the sixteen every one can.
enum class ScanWidth { kWidest, kSixteenBytes };

/// The lines at the start of the `count` bytes of a line batch that stay
/// as they are, as a piece that stays (empty when the first line changes):
/// up to the line of the first "{" or lone CR, the first line longer than
/// kTextLimit, or, when `ends_the_data`, a last line that does not end in
/// CR LF.
BatchPiece lines_that_stay(const char* bytes, std::size_t count, bool ends_the_data);

/// Where to cut the `count` bytes of whole lines at `bytes` so that the
/// lines before the cut, converted, take at most kLongestStretch: behind the
/// lines in the first kLinesAtATime bytes, else behind the first line, else
/// (a line too long to be whole) kLongestStretch bytes on; all of them when
/// they are no more than kLinesAtATime.
std::size_t lines_at_once(const char* bytes, std::size_t count);

/// Lines that stay as they are are left to the system's copy only in runs
/// of at least this many bytes, or when they are the whole batch: each run
/// costs the writer a call of the system.
constexpr std::size_t kShortestCopy = 16 * 1024;

/// Cuts the `count` bytes of a line batch into at most `most` (at least 1)
/// pieces of whole lines, written to `pieces`, and returns how many: runs
/// of lines that stay as they are, kShortestCopy bytes or more, between the
/// lines that change. A piece that changes may hold lines that would stay;
/// each one ends behind a line end, but for the last one. Only the last
/// piece can end the data, or hold a line longer than kTextLimit. A line
/// with a Ctrl-Z in it is taken as one that changes.
std::size_t split_line_batch(const char* bytes, std::size_t count, bool ends_the_data,
                             BatchPiece* pieces, std::size_t most,
                             ScanWidth width = ScanWidth::kWidest);

/// How `split_line_batch_to_ctrl_z` cut a line batch.
struct SplitBatch {
  std::size_t pieces = 0;  ///< how many it wrote
  std::size_t length = 0;  ///< the bytes they take: `count`, or those before a Ctrl-Z
};

/// The bytes before the first Ctrl-Z of the `count` bytes of a line batch
/// (all of them when there is none) cut into pieces as `split_line_batch`
/// cuts them, the data ending at the Ctrl-Z: the same pieces and length as
/// `length_before_ctrl_z` and then `split_line_batch` give, with the Ctrl-Z
/// looked for in the same look at each byte as "{" and the line ends.
SplitBatch split_line_batch_to_ctrl_z(const char* bytes, std::size_t count, bool ends_the_data,
                                      BatchPiece* pieces, std::size_t most,
                                      ScanWidth width = ScanWidth::kWidest);

/// What `convert_line_batch` made.
struct ConvertedBatch {
  std::size_t length = 0;      ///< bytes at the front of the output
  bool line_too_long = false;  ///< it stopped before a line longer than kTextLimit
  std::size_t lines = 0;       ///< the lines it made
};

/// Converts the `count` bytes of a line batch into `out`: every line
/// stripped of its codes and ended with CR LF, as the line reader and the
/// stripper would make it line by line. When `ends_the_data`, bytes behind
/// the last line end are one more line. Stops before the first line that is
/// longer than kTextLimit. `out` is made larger when it is too small; the
/// conversion goes into it from `at` on.
ConvertedBatch convert_line_batch(const char* bytes, std::size_t count, bool ends_the_data,
                                  std::vector<char>& out, std::size_t at = 0);

/// The same into `out`, which has room for twice `count` bytes and two
/// more: a lone CR gets an LF, and a last line without a line end a CR LF.
/// The one-thread conversion makes its lines in the writer's own buffer.
ConvertedBatch convert_lines(const char* bytes, std::size_t count, bool ends_the_data, char* out);

}  // namespace decurly
