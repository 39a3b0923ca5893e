#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace decurly::testing {

/// Seeded random lines for comparing the stripper with its literal
/// reference: dense in "{", codes, code characters, small-letter codes and
/// chains in which removing one code forms another ("{{CSTM", "{C{CSS"),
/// with a little arbitrary binary in between.
class RandomLines {
 public:
  explicit RandomLines(std::uint32_t seed) : engine_(seed) {}

  /// A line of `pieces` random pieces (a piece is one to a dozen bytes).
  std::string line(std::size_t pieces);

  /// A line of 0 to 12 pieces mostly, now and then up to 60 or 400.
  std::string line_of_random_length();

  /// One random code of the vocabulary, two characters.
  std::string code();

 private:
  std::size_t below(std::size_t bound);
  void append_piece(std::string& line);

  std::mt19937 engine_;
};

}  // namespace decurly::testing
