#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace decurly {

/// Words indexed by consecutive numbers from `lower_bound()` to `upper_bound()`.
/// After a split the bounds are 1 to n + 1 for a text with n delimiter
/// characters, or 0 to 0 (one empty word) for a text with none, so a caller
/// that reads words 1 to `upper_bound()` sees no word at all in that case.
class WordList {
 public:
  int lower_bound() const { return lower_bound_; }
  int upper_bound() const { return lower_bound_ + static_cast<int>(words_.size()) - 1; }

  /// The word at `index`; an index outside the bounds fails with error 9.
  const std::string& word(int index) const;

 private:
  friend void split_words(std::string_view, std::string_view, WordList&);
  int lower_bound_ = 0;
  std::vector<std::string> words_;
};

/// Cuts `text` at every character that occurs in `delimiter_set` (each one a
/// delimiter on its own, compared byte for byte) and replaces everything
/// `list` held with the words between them, empty words included.
void split_words(std::string_view text, std::string_view delimiter_set, WordList& list);

}  // namespace decurly
