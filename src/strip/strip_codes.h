#pragma once

#include <cstddef>
#include <string>

namespace decurly {

/// Removes every Vellumark code ("{" and one of the 149 codes), pass by pass
/// in vocabulary order, then every "{" still left. Changes `line` in place;
/// it never grows. A line without "{" costs one scan.
///
/// The result is always that of the 150 passes, codes formed by a removal
/// included, at a cost linear in the line's length. Each thread keeps its
/// own working storage between calls, grown only for a line longer than any
/// before, so the steady state allocates nothing and several threads may
/// strip at once.
void strip_codes(std::string& line);

/// How `strip_codes` moves the bytes that stay where "{"s are many: the
/// fastest way this processor has (blocks of 64 bytes moved together by
/// byte shuffles, `byte_shuffles_available`), or stretch by stretch between
/// the "{"s, as every processor can. Both give the same bytes.
enum class StripMoves { kFastest, kStretchByStretch };

/// The same from `text` (`length` bytes) to `out`, which has room for
/// `length` bytes and does not overlap `text`; returns the length written.
/// No code holds a CR and no "{" looks past one, so a stretch of whole lines,
/// each ended by its CR or CR LF, comes out as its lines would one by one.
std::size_t strip_codes(const char* text, std::size_t length, char* out,
                        StripMoves moves = StripMoves::kFastest);

}  // namespace decurly
