// split_words against its rule: the words joined again by the delimiter
// characters found in the text give back the text, no word holds a
// delimiter, the bounds are 1 to n + 1 for n delimiter characters and 0 to
// 0 with one empty word for none, nothing of an earlier split survives, and
// an index outside the bounds fails with error 9.
//
// Input: byte 0 is the length of the delimiter set (0 to 3), then the set,
// then the text. The same list is split twice, first a longer text made
// of the text, a delimiter and the text reversed, so that the second split
// lands in a list that holds more, and other, words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command/word_splitter.h"
#include "core/failure.h"

namespace {

void check_split(std::string_view text, std::string_view delimiter_set,
                 const decurly::WordList& list) {
  auto is_delimiter = [&](char c) { return delimiter_set.find(c) != std::string_view::npos; };
  std::string delimiters_found;
  for (char c : text) {
    if (is_delimiter(c)) delimiters_found += c;
  }
  const int n = static_cast<int>(delimiters_found.size());

  if (n == 0) {
    if (list.lower_bound() != 0 || list.upper_bound() != 0 || !list.word(0).empty()) {
      __builtin_trap();
    }
  } else {
    if (list.lower_bound() != 1 || list.upper_bound() != n + 1) __builtin_trap();
    std::string joined;
    for (int k = 1; k <= n + 1; ++k) {
      const std::string& word = list.word(k);
      for (char c : word) {
        if (is_delimiter(c)) __builtin_trap();
      }
      joined += word;
      if (k <= n) joined += delimiters_found[static_cast<std::size_t>(k - 1)];
    }
    if (joined != text) __builtin_trap();
  }

  for (int outside : {list.lower_bound() - 1, list.upper_bound() + 1}) {
    try {
      list.word(outside);
      __builtin_trap();
    } catch (const decurly::Failure& failure) {
      if (failure.error_number != decurly::error::kIndexOutOfBounds) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t set_length = std::min<std::size_t>(data[0] % 4, size - 1);
  const std::string_view delimiter_set(reinterpret_cast<const char*>(data) + 1, set_length);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1 + set_length,
                              size - 1 - set_length);

  decurly::WordList list;
  std::string longer(text);
  if (!delimiter_set.empty()) longer += delimiter_set.front();
  longer.append(text.rbegin(), text.rend());
  split_words(longer, delimiter_set, list);
  check_split(longer, delimiter_set, list);
  split_words(text, delimiter_set, list);
  check_split(text, delimiter_set, list);
  return 0;
}
