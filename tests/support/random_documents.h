#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace decurly::testing {

/// What the lines of a random Infile are like.
enum class DocumentKind {
  /// Codes and chains of "{" everywhere (RandomLines), lines that end in
  /// CR LF, in a lone CR or go on behind a lone LF, now and then a line at
  /// the limit.
  kEveryKind,
  /// Plain lines, every one ending in CR LF: the file is its own conversion.
  kUnchanged,
  /// Long stretches of plain lines, with stretches between them in which
  /// now and then a line holds a code or ends in a lone CR.
  kMostlyUnchanged,
};

/// A seeded random Infile of at least `size` bytes. No line in it is
/// longer than kTextLimit and it holds no Ctrl-Z; it ends in a line end.
std::string random_document(std::uint32_t seed, std::size_t size, DocumentKind kind);

}  // namespace decurly::testing
