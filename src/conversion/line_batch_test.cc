#include "conversion/line_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/input_stream.h"
#include "files/output_stream.h"
#include "strip/strip_codes.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"

namespace decurly {
namespace {

using testing::DocumentKind;
using testing::same_bytes;
using testing::shown;

constexpr char kCtrlZ = '\x1a';

struct PlaceCase {
  std::string bytes;
  std::size_t place;
};

TEST(LineBatch, WholeLinesEndBehindTheLastLineEndWhoseNextByteIsThere) {
  const PlaceCase cases[] = {
      {"", 0},          {"\r", 0},      // an LF may follow it
      {"abc", 0},       {"a\nb\n", 0},  // a lone LF ends no line
      {"a\rb", 2},      {"a\r\n", 3},  {"a\r\nb", 3},   {"a\r\nb\r", 3},
      {"a\rb\r\nc", 5}, {"a\r\r", 2},  {"\r\n\r\n", 4}, {"ab\n\r\nc\n", 5},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(end_of_whole_lines(c.bytes.data(), c.bytes.size()), c.place) << shown(c.bytes);
  }
}

TEST(LineBatch, TheFirstLineEndsBehindItsCrOrItsCrLf) {
  const PlaceCase cases[] = {
      {"", 0},      {"\r", 0},  // an LF may follow it
      {"abc\r", 0}, {"ab\ncd", 0},       {"\r\n", 2},       {"\rx", 1},
      {"\r\r", 1},  {"ab\r\ncd\r\n", 4}, {"ab\rcd\r\n", 3}, {"a\n\n\r\nb", 5},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(end_of_first_line(c.bytes.data(), c.bytes.size()), c.place) << shown(c.bytes);
  }
}

TEST(LineBatch, TheDataEndsAtTheFirstCtrlZ) {
  const PlaceCase cases[] = {
      {"", 0},
      {"ab\r\ncd", 6},
      {std::string(1, kCtrlZ), 0},
      {"ab" + std::string(1, kCtrlZ) + "cd" + std::string(1, kCtrlZ), 2},
      {"a\r" + std::string(1, kCtrlZ) + "\n", 2},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(length_before_ctrl_z(c.bytes.data(), c.bytes.size()), c.place) << shown(c.bytes);
  }
}

struct UnchangedCase {
  const char* what;
  std::string bytes;
  bool ends_the_data;
  bool stays;
};

TEST(LineBatch, ABatchStaysAsItIsOnlyWhenItsConversionIsTheSameBytes) {
  const std::string longest(kTextLimit, 'a');
  const UnchangedCase cases[] = {
      {"empty", "", false, true},
      {"empty at the end of the data", "", true, true},
      {"lines in CR LF", "ab\r\n\r\ncd\r\n", false, true},
      {"the same at the end of the data", "ab\r\n\r\ncd\r\n", true, true},
      {"lone LFs inside the lines", "a\nb\r\n\n\r\n", true, true},
      {"a lone CR as the last byte", "ab\r\ncd\r", false, false},
      {"CR CR LF", "ab\r\r\n", false, false},
      {"a last line without a line end", "ab\r\ncd", true, false},
      {"a last line ending in a lone LF", "ab\r\ncd\n", true, false},
      {"only an LF at the end of the data", "\n", true, false},
      {"a single byte at the end of the data", "a", true, false},
      {"a stray brace", "ab{\r\n", false, false},
      {"a code", "{CSab\r\n", true, false},
      {"a line at the limit", "x\r\n" + longest + "\r\ny\r\n", false, true},
      {"a line at the limit at the end of the data", "x\r\n" + longest + "\r\n", true, true},
      {"a line one byte too long", "x\r\n" + longest + "a\r\ny\r\n", false, false},
      {"a last line one byte too long", longest + "a\r\n", true, false},
  };
  for (const UnchangedCase& c : cases) {
    EXPECT_EQ(stays_as_it_is(c.bytes.data(), c.bytes.size(), c.ends_the_data), c.stays) << c.what;
  }
}

// The look at sixteen bytes at a time and the bytes behind the last full
// sixteen must both find a "{" and a lone CR wherever they are, and a CR LF
// split between two sixteens is no lone CR.
TEST(LineBatch, ABraceOrALoneCrAnywhereMakesABatchChange) {
  for (const int line_count : {1, 3, 4, 7, 20}) {
    std::string lines;
    for (int i = 0; i < line_count; ++i) lines += "abc\r\n";
    for (const bool ends_the_data : {false, true}) {
      SCOPED_TRACE(shown(lines) + (ends_the_data ? " at the end of the data" : ""));
      const auto stays = [&](const std::string& bytes) {
        return stays_as_it_is(bytes.data(), bytes.size(), ends_the_data);
      };
      EXPECT_TRUE(stays(lines));
      for (std::size_t at = 0; at < lines.size(); ++at) {
        std::string changed = lines;
        if (lines[at] == '\n') {
          // A CR whose LF is gone; the last one is then the batch's last byte.
          if (at + 1 < lines.size()) {
            changed[at] = 'x';
          } else {
            changed.pop_back();
          }
        } else if (lines[at] != '\r') {
          changed[at] = '{';
        } else {
          continue;
        }
        EXPECT_FALSE(stays(changed)) << "at byte " << at << ": " << shown(changed);
      }
    }
  }
}

/// What reading `bytes` as Infile line by line and stripping each line
/// writes, and the failure it ends in.
struct LineByLine {
  std::string outfile;
  std::string failure;
};

LineByLine converted_line_by_line(const std::string& bytes) {
  const testing::ScopedDirectory dir;
  testing::write_file(dir.file("in.txt"), bytes);
  RecordingScreen screen;
  const std::string failure = failure_of([&] {
    InputStream input(dir.file("in.txt"));
    OutputStream output(dir.file("out.txt"), input.opened(), screen);
    std::string line;
    while (!input.at_end()) {
      input.read_a_line(line);
      strip_codes(line);
      output.write_a_line(line);
    }
    output.finish();
  });
  return {testing::read_file(dir.file("out.txt")), failure};
}

/// The start of a line at or behind `from`: behind the next CR LF.
std::size_t line_start_from(const std::string& document, std::size_t from) {
  const std::size_t line_end = document.find("\r\n", from);
  return line_end == std::string::npos ? document.size() : line_end + 2;
}

/// A random Infile with, by `seed`, one of the things that end the
/// conversion early or change how it ends.
std::string random_infile(std::uint32_t seed, std::mt19937& engine) {
  std::string document =
      testing::random_document(seed, 5'000 + engine() % 80'000, DocumentKind::kEveryKind);
  const auto somewhere = [&] { return engine() % document.size(); };
  // Every Infile gets a line at the limit somewhere.
  document.insert(line_start_from(document, somewhere()),
                  std::string(kTextLimit - 3, 'L') + "{CS\r\n");
  switch (seed % 7) {
    case 0:
      document.insert(line_start_from(document, somewhere()),
                      std::string(kTextLimit + 1 + engine() % 2, 'T') + "\r\n");
      break;
    case 1:
      document.insert(somewhere(), 1, kCtrlZ);
      break;
    case 2:
      document += "a last line{{TMCS without a line end";
      break;
    case 3:
      document += "a last line ending in a lone CR\r";
      break;
    case 4:
      document += std::string(kTextLimit, 'l');  // at the limit, without a line end
      break;
    case 5:
      document += std::string(kTextLimit + 1, 'l');
      break;
    default:
      break;  // the random line ends
  }
  return document;
}

// Cut at line ends as the cutting thread cuts, any distance apart, each
// batch converted on its own and the results put one behind the other give
// what the line reader and the stripper write for the whole file: the same
// lines, the same stop before a line too long, the same end at a Ctrl-Z.
TEST(LineBatch, BatchesConvertAsTheFileDoesLineByLine) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 engine(seed);
    const std::string document = random_infile(seed, engine);
    const LineByLine expected = converted_line_by_line(document);

    std::string converted;
    std::string failure = "no failure";
    std::vector<char> out;  // reused, as a stripper thread reuses its buffer
    std::size_t batches = 0;
    for (std::size_t start = 0, end = 0; start < document.size(); start = end) {
      const std::size_t lengths[] = {1, 2, 17, 300, 4096, 40'000};
      const std::size_t from = start + lengths[engine() % std::size(lengths)] - 1;
      const std::size_t line_end =
          from < document.size() ? end_of_first_line(&document[from], document.size() - from) : 0;
      bool ends_the_data = line_end == 0;
      end = ends_the_data ? document.size() : from + line_end;
      // A batch of its own, so that a look past its end is caught.
      const std::vector<char> batch(document.begin() + start, document.begin() + end);
      const std::size_t length = length_before_ctrl_z(batch.data(), batch.size());
      ends_the_data = ends_the_data || length < batch.size();
      ++batches;

      const ConvertedBatch made = convert_line_batch(batch.data(), length, ends_the_data, out);
      const std::string_view conversion(out.data(), made.length);
      converted += conversion;
      EXPECT_EQ(stays_as_it_is(batch.data(), length, ends_the_data),
                !made.line_too_long && conversion == std::string_view(batch.data(), length))
          << "batch " << batches << ": " << shown(std::string_view(batch.data(), length));
      if (made.line_too_long) {
        failure = report(error::kTextTooLong, Location::kLineLength);
        break;
      }
      if (ends_the_data) break;
    }
    EXPECT_EQ(failure, expected.failure);
    EXPECT_TRUE(same_bytes(converted, expected.outfile)) << "in " << batches << " batches";
  }
}

}  // namespace
}  // namespace decurly
