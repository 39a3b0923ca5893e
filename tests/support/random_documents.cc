#include "support/random_documents.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string_view>

#include "files/input_stream.h"
#include "support/random_lines.h"

namespace decurly::testing {

namespace {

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

std::string random_document(std::uint32_t seed, std::size_t size, DocumentKind kind) {
  DocumentMaker maker(seed);
  while (maker.size() < size) {
    switch (kind) {
      case DocumentKind::kEveryKind:
        add_line_of_every_kind(maker);
        break;
      case DocumentKind::kUnchanged:
        add_unchanged_line(maker);
        break;
      case DocumentKind::kMostlyUnchanged: {
        // A stretch of up to 400 KB: plain, or with a changed line in ten.
        const std::size_t stretch_end = maker.size() + 1000 + maker.below(400'000);
        const bool changes = maker.below(3) == 0;
        while (maker.size() < stretch_end) {
          if (!changes || maker.below(10) != 0) {
            add_unchanged_line(maker);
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

}  // namespace decurly::testing
