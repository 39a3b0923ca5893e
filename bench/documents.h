#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace decurly::bench {

/// The three kinds of document decurly is timed on.
enum class DocumentKind {
  kProse,  ///< lines of 40 to 120 characters, no "{"
  kDense,  ///< such lines with a code every few words, small-letter codes, chains, lone "{"s
  kLong,   ///< lines of 30,000 bytes, a "{" every ten or so bytes, every code in every line
};

/// "prose", "dense" or "long"; nothing for any other word.
std::optional<DocumentKind> document_kind_named(std::string_view name);

/// The lines of one document, each the same for the same seed on every
/// machine: the random numbers are decurly's own (no library distribution),
/// and no line holds a CR or a Ctrl-Z, so a CR LF after each line is its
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

}  // namespace decurly::bench
