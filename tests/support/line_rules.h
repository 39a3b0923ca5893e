#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"

namespace decurly::testing {

/// What reading a whole input gives: its lines, and the failure that ended
/// the reading early, if one did.
struct LineOutcome {
  std::vector<std::string> lines;
  std::optional<Failure> failure;
};

/// The line rules of decurly's input, applied byte by byte with no buffering
/// and no cleverness, as the reference for the real reader: a line ends at
/// CR or CR LF, a lone LF belongs to the line, a Ctrl-Z ends the input, the
/// last line needs no line end, and a line of more than 32,750 bytes fails
/// with error 15 at kLineLength. Looking at any byte from `unreadable_from`
/// on (the end of the data included) fails as a device fault would, with
/// error 72 at kReadInput; a byte is looked at only when the rules need it.
LineOutcome lines_by_the_rules(std::string_view bytes, std::size_t unreadable_from);

/// What decurly makes of `bytes` when nothing fails: each line by the rules
/// above, stripped by the literal stripper and ended with CR LF. Throws the
/// `Failure` of a line over the limit.
std::string converted_by_the_rules(std::string_view bytes);

}  // namespace decurly::testing
