#include "command/word_splitter.h"

#include "core/failure.h"

namespace decurly {

const std::string& WordList::word(int index) const {
  if (index < lower_bound() || index > upper_bound() || words_.empty()) {
    fail(error::kIndexOutOfBounds, Location::kNone);
  }
  return words_[static_cast<std::size_t>(index - lower_bound_)];
}

void split_words(std::string_view text, std::string_view delimiter_set, WordList& list) {
  auto is_delimiter = [&](char c) { return delimiter_set.find(c) != std::string_view::npos; };

  list.words_.clear();
  std::size_t word_start = 0;
  bool found_delimiter = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_delimiter(text[i])) {
      list.words_.emplace_back(text.substr(word_start, i - word_start));
      word_start = i + 1;
      found_delimiter = true;
    }
  }
  if (!found_delimiter) {
    // A text without a delimiter is not kept: the list is the 0-to-0 shape
    // with its one empty word, which holds no words for the callers.
    list.lower_bound_ = 0;
    list.words_.emplace_back();
    return;
  }
  list.lower_bound_ = 1;
  list.words_.emplace_back(text.substr(word_start));
}

}  // namespace decurly
