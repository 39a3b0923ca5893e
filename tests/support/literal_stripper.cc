/*
 * Strips codes by deleting one vocabulary word after another from the whole line, each pass
 * working on what the pass before left. The order of the words shapes the result, because a
 * deletion can form a code that only a later pass still looks for.
 */
#include "support/literal_stripper.h"

#include "strip/vocabulary.h"

namespace decurly::testing {

std::vector<std::string> split_vocabulary_at_blanks() {
  const std::string text(kVocabularyText);
  std::vector<std::string> words;
  std::string::size_type word_start = 0;
  for (;;) {
    const std::string::size_type blank = text.find(' ', word_start);
    if (blank == std::string::npos) {
      words.push_back(text.substr(word_start));
      return words;
    }
    words.push_back(text.substr(word_start, blank - word_start));
    word_start = blank + 1;
  }
}

std::string remove_occurrences(const std::string& text, const std::string& pattern) {
  // An empty pattern would match at every scan position without moving it on, so the loop would
  // never end.
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return text;
  std::string result;
  std::string::size_type scan = 0;
  for (;;) {
    const std::string::size_type found = text.find(pattern, scan);
    if (found == std::string::npos) {
      result.append(text, scan);
      return result;
    }
    // Deleting "{CS" from "{C{CSS" copies "{C", jumps to index 5 and adds "S"; the "{CS" formed
    // that way stays.
    result.append(text, scan, found - scan);
    scan = found + pattern.size();
  }
}

std::string literal_passes(std::string line, int last_pass) {
  static const std::vector<std::string> vocabulary = split_vocabulary_at_blanks();
  if (line.find('{') == std::string::npos) return line;
  for (int i = 1; i <= last_pass && i <= static_cast<int>(vocabulary.size()); ++i) {
    const std::string pattern = "{" + vocabulary[i - 1];
    // A pass that finds nothing hands the line back as it is.
    if (line.find(pattern) != std::string::npos) line = remove_occurrences(line, pattern);
  }
  return line;
}

std::string literal_strip_codes(std::string line) { return literal_passes(std::move(line), 150); }

}  // namespace decurly::testing
