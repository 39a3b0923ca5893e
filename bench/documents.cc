#include "bench/documents.h"

#include <array>

#include "strip/vocabulary.h"

namespace decurly::bench {
namespace {

constexpr std::size_t kShortestLine = 40;
constexpr std::size_t kLongestLine = 120;
constexpr std::size_t kLongLine = 30000;

constexpr std::array<std::string_view, 48> kWords = {
    "the",     "of",      "and",    "to",       "a",       "in",     "that",    "is",
    "was",     "for",     "it",     "with",     "as",      "his",    "on",      "be",
    "Dear",    "Mrs",     "letter", "received", "October", "1987",   "payment", "invoice",
    "account", "balance", "Street", "London",   "kindly",  "return", "copy",    "enclosed",
    "yours",   "sincerely", "CS",   "NO",       "TM",      "order",  "No.",     "42,",
    "page",    "section", "below",  "above",    "(see",    "note)",  "total:",  "GBP",
};

// Plain text the long lines take their stretches between "{"s from.
constexpr std::string_view kFiller =
    "the account was settled in full on the first of the month, and a copy of the "
    "receipt is enclosed for your records; kindly return the signed form by post. ";

std::string small_letters(std::string_view code) {
  std::string small(code);
  for (char& c : small) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return small;
}

}  // namespace

std::optional<DocumentKind> document_kind_named(std::string_view name) {
  if (name == "prose") return DocumentKind::kProse;
  if (name == "dense") return DocumentKind::kDense;
  if (name == "long") return DocumentKind::kLong;
  return std::nullopt;
}

DocumentLines::DocumentLines(DocumentKind kind, std::uint64_t seed, std::size_t line_length)
    : kind_(kind), state_(seed), line_length_(line_length) {}

std::uint64_t DocumentLines::random() {
  // splitmix64: the same numbers from the same seed on every machine and
  // every standard library, which std::uniform_int_distribution does not promise.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

void DocumentLines::append_words(std::string& line, std::size_t length) {
  while (line.size() < length) {
    if (kind_ == DocumentKind::kDense && below(3) == 0) append_dense_piece(line);
    line += kWords[below(kWords.size())];
    line += ' ';
  }
}

void DocumentLines::append_dense_piece(std::string& line) {
  const std::size_t kind = below(20);
  if (kind < 11) {  // a code
    line += '{';
    line += kCodes[below(kCodeCount)];
  } else if (kind < 14) {  // a code in small letters: no code, only its "{" goes
    line += '{';
    line += small_letters(kCodes[below(kCodeCount)]);
  } else if (kind < 17) {  // "{{CSTM": removing one code forms another, kept or removed by order
    line += "{{";
    line += kCodes[below(kCodeCount)];
    line += kCodes[below(kCodeCount)];
  } else if (kind < 19) {  // a lone "{" before a word
    line += '{';
  } else {  // "{C{CSS": a code split in two by another
    const std::string_view outer = kCodes[below(kCodeCount)];
    line += '{';
    line += outer[0];
    line += '{';
    line += kCodes[below(kCodeCount)];
    line += outer[1];
  }
}

void DocumentLines::append_long_piece(std::string& line) {
  // Five to fifteen bytes of text, then a "{": every other one a code, the
  // codes in vocabulary order, a chain now and then.
  const std::size_t text = 5 + below(11);
  line += kFiller.substr(below(kFiller.size() - text), text);
  if (below(2) == 0) {
    if (below(8) == 0) {  // "{{C1C2": the inner code goes first, then the one it forms
      line += "{{";
      line += kCodes[next_code_++ % kCodeCount];
    } else {
      line += '{';
    }
    line += kCodes[next_code_++ % kCodeCount];
    return;
  }
  switch (below(3)) {
    case 0:
      line += '{';
      break;
    case 1:
      line += '{';
      line += small_letters(kCodes[below(kCodeCount)]);
      break;
    default:
      line += "{12";
      break;
  }
}

void DocumentLines::next_line(std::string& line) {
  line.clear();
  std::size_t length = line_length_;
  switch (kind_) {
    case DocumentKind::kProse:
    case DocumentKind::kDense:
      if (length == 0) length = kShortestLine + below(kLongestLine - kShortestLine + 1);
      append_words(line, length);
      break;
    case DocumentKind::kLong:
      if (length == 0) length = kLongLine;
      next_code_ = below(kCodeCount);
      while (line.size() < length) append_long_piece(line);
      break;
  }
  line.resize(length);
}

}  // namespace decurly::bench
