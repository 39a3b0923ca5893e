#pragma once

#include <string>
#include <vector>

namespace decurly::testing {

// The code stripper exactly as its rules are written, with no cleverness:
// the slow, obviously right reference that the fast `strip_codes` must match
// byte for byte. Compiled into the tests only.

/// The vocabulary text cut at every blank: 150 words, the codes in order and
/// an empty last word behind the final blank.
std::vector<std::string> split_vocabulary_at_blanks();

/// `text` with every occurrence of `pattern` deleted, found leftmost first
/// and never overlapping; characters brought together by a deletion are not
/// looked at again.
std::string remove_occurrences(const std::string& text, const std::string& pattern);

/// Passes 1 to `last_pass` of the literal algorithm: pass i removes "{" plus
/// word i of the split vocabulary. Pass 150, with the empty word, is the
/// brace pass. A line without "{" is returned before any pass.
std::string literal_passes(std::string line, int last_pass);

/// All 150 passes: what decurly must write for `line`.
std::string literal_strip_codes(std::string line);

}  // namespace decurly::testing
