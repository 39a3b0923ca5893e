#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace decurly::testing {

/// The kinds of document decurly is tested and timed on. The first three,
/// the benchmark's, are lines of `DocumentLines`, each ended by CR LF; the
/// others try the line rules too.
enum class DocumentKind {
  kProse,  ///< lines of 40 to 120 characters, no "{"
  kDense,  ///< such lines with a code every few words, small-letter codes, chains, lone "{"s
  kLong,   ///< lines of 30,000 bytes, a "{" every ten or so bytes, every code in every line
  /// Codes and chains of "{" everywhere (RandomLines), lines that end in
  /// CR LF, in a lone CR or go on behind a lone LF, now and then a line at
  /// the limit.
  kEveryKind,
  /// Plain lines, every one ending in CR LF: the file is its own conversion.
  kUnchanged,
  /// Long stretches of plain lines, with stretches between them in which
  /// now and then a line holds a code or ends in a lone CR.
  kMostlyUnchanged,
  /// The same, but each line with a code comes with three that end in a
  /// lone CR: every stretch converts to as many bytes as it holds, so the
  /// plain lines behind it lie at the same places in Outfile's pages as in
  /// Infile's, where the system copies them.
  kMostlyUnchangedSameSize,
};

/// The kind's name ("prose", "dense", "long", "every-kind", "unchanged",
/// "mostly-unchanged", "mostly-unchanged-same-size"); nothing for any other word.
std::optional<DocumentKind> document_kind_named(std::string_view name);

/// A seeded random Infile of `kind` of at least `size` bytes, the same for
/// the same seed on every run. No line in it is longer than kTextLimit and
/// it holds no Ctrl-Z; it ends in a line end.
std::string random_document(std::uint32_t seed, std::size_t size, DocumentKind kind);

/// A document of numbered CR LF lines, whose conversion is known line by
/// line, for tests that fail a run at a given place.
struct NumberedDocument {
  std::string input;
  std::string converted;
  std::vector<std::size_t> input_line_ends;      ///< offset just past each line's CR LF
  std::vector<std::size_t> converted_line_ends;  ///< the same in `converted`

  /// The converted lines whose line end lies within the first `offset` bytes of the input.
  std::string converted_within(std::size_t offset) const;
};

/// `lines` lines of 50 to 90 bytes, their lengths varying so that block
/// boundaries fall everywhere in a line: with codes in every line (kDense),
/// in none (kUnchanged), or in 12,288 lines, then none in 12,288, and so on
/// (kMostlyUnchanged).
NumberedDocument numbered_document(int lines, DocumentKind kind = DocumentKind::kDense);

/// The lines of one document of the benchmark's kinds (prose, dense, long),
/// each the same for the same seed on every machine: the random numbers are decurly's own (no
/// library distribution), and no line holds a CR or a Ctrl-Z, so a CR LF after each line is its
/// only line end.
class DocumentLines {
 public:
  /// `line_length` 0 keeps the kind's own lengths; any other value makes
  /// every line exactly that long, with the kind's pattern of "{"s and codes.
  DocumentLines(DocumentKind kind, std::uint64_t seed, std::size_t line_length = 0);

  /// Replaces `line` with the next line, without its line end.
  void next_line(std::string& line);

 private:
  std::uint64_t random();
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(random() % bound); }
  void append_words(std::string& line, std::size_t length);
  void append_dense_piece(std::string& line);
  void append_long_piece(std::string& line);

  DocumentKind kind_;
  std::uint64_t state_;
  std::size_t line_length_;
  std::size_t next_code_ = 0;  ///< the long lines walk through the vocabulary in order
};

}  // namespace decurly::testing
