#include "support/documents.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <random>

#include "files/input_stream.h"
#include "strip/vocabulary.h"
#include "support/random_lines.h"

namespace decurly::testing {
namespace {

constexpr std::size_t kShortestLine = 40;
constexpr std::size_t kLongestLine = 120;
constexpr std::size_t kLongLine = 30000;

constexpr std::array<std::string_view, 48> kWords = {
    "the",     "of",        "and",    "to",       "a",       "in",     "that",    "is",
    "was",     "for",       "it",     "with",     "as",      "his",    "on",      "be",
    "Dear",    "Mrs",       "letter", "received", "October", "1987",   "payment", "invoice",
    "account", "balance",   "Street", "London",   "kindly",  "return", "copy",    "enclosed",
    "yours",   "sincerely", "CS",     "NO",       "TM",      "order",  "No.",     "42,",
    "page",    "section",   "below",  "above",    "(see",    "note)",  "total:",  "GBP",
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

// Documents that try the line rules: lines of RandomLines or plain text,
// with the line ends chosen here.
class DocumentMaker {
 public:
  explicit DocumentMaker(std::uint32_t seed) : lines_(seed), engine_(seed) {}

  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine_);
  }

  /// Plain text: letters, digits, blanks and punctuation, never "{".
  std::string plain_line(std::size_t length) {
    static constexpr char kPlain[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ 0123456789 .,;:}-";
    std::string line(length, ' ');
    for (char& c : line) c = kPlain[below(sizeof kPlain - 1)];
    return line;
  }

  std::size_t plain_length() { return below(20) == 0 ? below(2000) : below(120); }

  /// A line of RandomLines, whose CRs and Ctrl-Zs become other bytes: the
  /// line ends are chosen here.
  std::string line_with_codes() {
    std::string line = lines_.line_of_random_length();
    std::replace(line.begin(), line.end(), '\r', '\n');
    std::replace(line.begin(), line.end(), '\x1a', 'z');
    return line;
  }

  /// Appends `line` and its `line_end`: CR LF, a lone CR, or a lone LF, after
  /// which the line goes on. A line that would grow too long that way is
  /// ended first.
  void add(std::string line, std::string_view line_end) {
    const bool goes_on = line_end == "\n";
    line.resize(std::min(line.size(), kTextLimit - goes_on));
    const std::size_t content = line.size() + goes_on;
    if (since_carriage_return_ + content > kTextLimit) end_the_line();
    document_ += line;
    document_ += line_end;
    since_carriage_return_ = goes_on ? since_carriage_return_ + content : 0;
  }

  void end_the_line() {
    document_ += "\r\n";
    since_carriage_return_ = 0;
  }

  std::string take() {
    if (since_carriage_return_ > 0) end_the_line();
    return std::move(document_);
  }

  std::size_t size() const { return document_.size(); }

 private:
  RandomLines lines_;
  std::mt19937 engine_;
  std::string document_;
  std::size_t since_carriage_return_ = 0;  ///< the bytes of the line not ended yet
};

void add_line_of_every_kind(DocumentMaker& maker) {
  if (maker.below(2000) == 0) {
    std::string longest = maker.line_with_codes();
    while (longest.size() < kTextLimit) longest += maker.line_with_codes() + "{";
    maker.add(longest, "\r\n");
    return;
  }
  const char* const line_ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\r", "\n"};
  maker.add(maker.line_with_codes(), line_ends[maker.below(std::size(line_ends))]);
}

void add_unchanged_line(DocumentMaker& maker) {
  const std::size_t length = maker.below(3000) == 0 ? kTextLimit : maker.plain_length();
  maker.add(maker.plain_line(length), "\r\n");
}

}  // namespace

std::string NumberedDocument::converted_within(std::size_t offset) const {
  std::size_t lines = 0;
  while (lines < input_line_ends.size() && input_line_ends[lines] <= offset) ++lines;
  return converted.substr(0, lines == 0 ? 0 : converted_line_ends[lines - 1]);
}

NumberedDocument numbered_document(int lines, DocumentKind kind) {
  NumberedDocument document;
  char number[16];
  for (int k = 0; k < lines; ++k) {
    std::snprintf(number, sizeof number, "%05d", k);
    const std::string padding(static_cast<std::size_t>(k % 41), '.');
    // A line with codes converts to 16 bytes fewer: 12,288 of them move
    // the stretch behind them by whole pages, so that it lies at the same
    // places in Outfile's pages as in Infile's, where the system copies it.
    const bool with_codes = kind == DocumentKind::kDense ||
                            (kind == DocumentKind::kMostlyUnchanged && k / 12288 % 2 == 0);
    if (with_codes) {
      // "{{CSTM" is a code that only forms once "{CS" has gone, in time for its pass.
      document.input += "{CSline " + std::string(number) + " {C1with {{CSTMcodes{BD" + padding +
                        " and a {brace}\r\n";
      document.converted +=
          "line " + std::string(number) + " with codes" + padding + " and a brace}\r\n";
    } else {
      const std::string line =
          "line " + std::string(number) + " needs no change" + padding + " at all, brace}\r\n";
      document.input += line;
      document.converted += line;
    }
    document.input_line_ends.push_back(document.input.size());
    document.converted_line_ends.push_back(document.converted.size());
  }
  return document;
}

std::optional<DocumentKind> document_kind_named(std::string_view name) {
  if (name == "prose") return DocumentKind::kProse;
  if (name == "dense") return DocumentKind::kDense;
  if (name == "long") return DocumentKind::kLong;
  if (name == "every-kind") return DocumentKind::kEveryKind;
  if (name == "unchanged") return DocumentKind::kUnchanged;
  if (name == "mostly-unchanged") return DocumentKind::kMostlyUnchanged;
  if (name == "mostly-unchanged-same-size") return DocumentKind::kMostlyUnchangedSameSize;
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

std::string random_document(std::uint32_t seed, std::size_t size, DocumentKind kind) {
  if (kind == DocumentKind::kProse || kind == DocumentKind::kDense || kind == DocumentKind::kLong) {
    DocumentLines lines(kind, seed);
    std::string document;
    std::string line;
    while (document.size() < size) {
      lines.next_line(line);
      document += line;
      document += "\r\n";
    }
    return document;
  }
  DocumentMaker maker(seed);
  while (maker.size() < size) {
    switch (kind) {
      case DocumentKind::kProse:
      case DocumentKind::kDense:
      case DocumentKind::kLong:
        break;
      case DocumentKind::kEveryKind:
        add_line_of_every_kind(maker);
        break;
      case DocumentKind::kUnchanged:
        add_unchanged_line(maker);
        break;
      case DocumentKind::kMostlyUnchanged:
      case DocumentKind::kMostlyUnchangedSameSize: {
        // A stretch of up to 400 KB: plain, or with a changed line in ten.
        const std::size_t stretch_end = maker.size() + 1000 + maker.below(400'000);
        const bool changes = maker.below(3) == 0;
        while (maker.size() < stretch_end) {
          if (!changes || maker.below(10) != 0) {
            add_unchanged_line(maker);
          } else if (kind == DocumentKind::kMostlyUnchangedSameSize) {
            // The code's three bytes go, and each lone CR gets an LF.
            maker.add(maker.plain_line(maker.below(40)) + "{CS" + maker.plain_line(maker.below(40)),
                      "\r\n");
            for (int i = 0; i < 3; ++i) maker.add(maker.plain_line(maker.plain_length()), "\r");
          } else if (maker.below(2) == 0) {
            maker.add(maker.plain_line(maker.plain_length()), "\r");
          } else {
            maker.add(maker.plain_line(maker.below(40)) + "{CS" + maker.plain_line(maker.below(40)),
                      "\r\n");
          }
        }
        break;
      }
    }
  }
  return maker.take();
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
    default:  // not a kind of lines; see random_document
      break;
  }
  line.resize(length);
}

}  // namespace decurly::testing
