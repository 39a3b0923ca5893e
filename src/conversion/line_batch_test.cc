#include "conversion/line_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/file_conversion.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "strip/strip_codes.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/line_by_line.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"

namespace decurly {
namespace {

using testing::converted_line_by_line;
using testing::DocumentKind;
using testing::line_start_from;
using testing::LineByLine;
using testing::random_infile;
using testing::read_file;
using testing::same_bytes;
using testing::ScopedDirectory;
using testing::shown;
using testing::write_file;

constexpr char kCtrlZ = '\x1a';

/// The batch of `document` that starts at `start` and is cut at the first
/// line end from `from` on, as the cutting thread cuts it, in a buffer of
/// its own so that a look past its end is caught.
struct NextBatch {
  std::size_t end;  ///< where the next one starts
  std::vector<char> bytes;
  std::size_t length;  ///< before a Ctrl-Z
  bool ends_the_data;
};

NextBatch next_batch(const std::string& document, std::size_t start, std::size_t from) {
  const std::size_t line_end =
      from < document.size() ? end_of_first_line(&document[from], document.size() - from) : 0;
  const std::size_t end = line_end == 0 ? document.size() : from + line_end;
  std::vector<char> bytes(document.begin() + static_cast<std::ptrdiff_t>(start),
                          document.begin() + static_cast<std::ptrdiff_t>(end));
  const std::size_t length = length_before_ctrl_z(bytes.data(), bytes.size());
  const bool ends_the_data = line_end == 0 || length < bytes.size();
  return {end, std::move(bytes), length, ends_the_data};
}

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
      const NextBatch next =
          next_batch(document, start, start + lengths[engine() % std::size(lengths)] - 1);
      end = next.end;
      const std::vector<char>& batch = next.bytes;
      const std::size_t length = next.length;
      const bool ends_the_data = next.ends_the_data;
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

/// The batch's conversion made piece by piece: the pieces that stay copied
/// as they are, the others converted on their own, only the last one ending
/// the data; checks what every piece promises on the way.
std::string converted_in_pieces(const std::vector<char>& batch, std::size_t length,
                                bool ends_the_data, std::size_t most, bool& line_too_long) {
  std::vector<BatchPiece> pieces(most);
  const std::size_t count =
      split_line_batch(batch.data(), length, ends_the_data, pieces.data(), most);
  EXPECT_GE(count, length == 0 ? 0u : 1u);
  EXPECT_LE(count, most);
  std::string made;
  std::vector<char> out;
  line_too_long = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const BatchPiece& piece = pieces[i];
    const char* const bytes = batch.data() + at;
    const bool last = i + 1 == count;
    EXPECT_GT(piece.length, 0u);
    if (!last) {
      EXPECT_EQ(end_of_whole_lines(bytes, piece.length + 1), piece.length) << "piece " << i;
    }
    if (piece.stays) {
      EXPECT_TRUE(stays_as_it_is(bytes, piece.length, ends_the_data && last)) << "piece " << i;
      EXPECT_EQ(piece.lines,
                static_cast<std::size_t>(std::count(bytes, bytes + piece.length, '\r')));
      EXPECT_TRUE(piece.length >= kShortestCopy || count == 1) << "piece " << i;
      made.append(bytes, piece.length);
    } else {
      const ConvertedBatch converted =
          convert_line_batch(bytes, piece.length, ends_the_data && last, out, 5);
      made.append(out.data() + 5, converted.length);
      line_too_long = converted.line_too_long;
      EXPECT_TRUE(last || !line_too_long);
    }
    at += piece.length;
  }
  EXPECT_EQ(at, length);
  return made;
}

// The lines that change in a batch are converted, and only they: the runs
// of lines between them that stay are left to the system's copy. Put
// together, the pieces are the batch's conversion.
TEST(LineBatch, ABatchIsCutIntoLinesThatStayAndLinesThatChange) {
  // Prose with one "{" every so often: the lines around it stay.
  std::string prose;
  for (int i = 0; prose.size() < 100'000; ++i) {
    prose += i % 2000 == 1000 ? "a line with a {CScode\r\n" : "plain words of a line\r\n";
  }
  std::vector<BatchPiece> pieces(16);
  ASSERT_EQ(split_line_batch(prose.data(), prose.size(), false, pieces.data(), 16), 5u);
  EXPECT_TRUE(pieces[0].stays);
  EXPECT_FALSE(pieces[1].stays);
  EXPECT_EQ(pieces[1].length, std::string("a line with a {CScode\r\n").size());
  EXPECT_TRUE(pieces[2].stays);
  EXPECT_FALSE(pieces[3].stays);
  EXPECT_TRUE(pieces[4].stays);
  // With no room for more pieces, the last one takes the rest.
  ASSERT_EQ(split_line_batch(prose.data(), prose.size(), false, pieces.data(), 2), 2u);
  EXPECT_TRUE(pieces[0].stays);
  EXPECT_FALSE(pieces[1].stays);

  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 engine(seed);
    std::string document = random_infile(seed, engine);
    // Long runs of plain lines between the others, for pieces that stay.
    for (int i = 0; i < 3; ++i) {
      document.insert(line_start_from(document, engine() % document.size()),
                      std::string(engine() % 40'000, 'p') + "\r\n");
    }
    for (std::size_t start = 0, end = 0; start < document.size(); start = end) {
      const NextBatch next = next_batch(document, start, start + 1 + engine() % 120'000);
      end = next.end;
      const std::vector<char>& batch = next.bytes;
      const std::size_t length = next.length;
      const bool ends_the_data = next.ends_the_data;
      std::vector<char> out;
      const ConvertedBatch whole = convert_line_batch(batch.data(), length, ends_the_data, out);
      for (const std::size_t most : {1, 2, 3, 16}) {
        bool line_too_long = false;
        const std::string pieces =
            converted_in_pieces(batch, length, ends_the_data, most, line_too_long);
        EXPECT_TRUE(same_bytes(pieces, std::string(out.data(), whole.length))) << most << " pieces";
        EXPECT_EQ(line_too_long, whole.line_too_long);
      }
      if (whole.line_too_long || ends_the_data) break;
    }
  }
}

// The Ctrl-Z is looked for in the same look as the lines that change: a
// Ctrl-Z anywhere, in a run of lines that stay, next to a "{", a lone CR,
// a CR LF or the end of a run long enough to be copied, cuts the batch as
// the search for the Ctrl-Z first and then the split do, sixteen bytes at
// a time or as many as the processor can.
TEST(LineBatch, ABatchIsSplitUpToItsFirstCtrlZAsWhenTheCtrlZIsFoundFirst) {
  std::string plain;
  while (plain.size() < kShortestCopy + 100) plain += "plain words of a line\r\n";
  const std::string document = plain + "a {CScode\r\n" + plain + "a lone CR\r" + plain;
  const std::size_t brace = document.find('{');
  const std::size_t lone_cr = document.find("CR\r") + 2;
  // Where a run of lines that stay would end if it were as short as can be
  // copied, and where a copied run starts behind a change.
  const std::size_t edges[] = {0,
                               brace,
                               lone_cr,
                               document.find('\r', kShortestCopy),
                               document.find('\n', brace) + 1 + kShortestCopy,
                               document.find('\n', lone_cr + kShortestCopy),
                               document.size() - 1};
  std::vector<std::size_t> places;
  for (const std::size_t edge : edges) {
    for (std::size_t place = edge >= 20 ? edge - 20 : 0;
         place <= edge + 20 && place < document.size(); ++place) {
      places.push_back(place);
    }
  }
  for (std::size_t place = 0; place < document.size(); place += 1009) places.push_back(place);
  places.push_back(document.size());  // none at all

  for (const std::size_t place : places) {
    std::string bytes = document;
    if (place < bytes.size()) bytes[place] = kCtrlZ;
    // A second one behind it changes nothing.
    if (place + 50 < bytes.size()) bytes[place + 50] = kCtrlZ;
    for (const bool ends_the_data : {false, true}) {
      for (const std::size_t most : {1, 2, 16}) {
        // The pieces as the sixteen-byte look finds them once the Ctrl-Z is
        // known, and the lines of each piece that stays counted one by one.
        std::vector<BatchPiece> expected(most);
        const std::size_t length = length_before_ctrl_z(bytes.data(), bytes.size());
        ASSERT_EQ(length, std::min(place, bytes.size()));
        const std::size_t count =
            split_line_batch(bytes.data(), length, ends_the_data || length < bytes.size(),
                             expected.data(), most, ScanWidth::kSixteenBytes);
        for (std::size_t i = 0, at = 0; i < count; at += expected[i++].length) {
          if (!expected[i].stays) continue;
          ASSERT_EQ(expected[i].lines, static_cast<std::size_t>(std::count(
                                           &bytes[at], &bytes[at] + expected[i].length, '\r')));
        }
        for (const ScanWidth width : {ScanWidth::kWidest, ScanWidth::kSixteenBytes}) {
          SCOPED_TRACE("Ctrl-Z at " + std::to_string(place) + (ends_the_data ? ", ends" : "") +
                       ", " + std::to_string(most) + " pieces" +
                       (width == ScanWidth::kWidest ? ", widest" : ", sixteen bytes"));
          std::vector<BatchPiece> fused(most);
          const SplitBatch split = split_line_batch_to_ctrl_z(
              bytes.data(), bytes.size(), ends_the_data, fused.data(), most, width);
          ASSERT_EQ(split.length, length);
          ASSERT_EQ(split.pieces, count);
          for (std::size_t i = 0; i < split.pieces; ++i) {
            EXPECT_EQ(fused[i].length, expected[i].length) << "piece " << i;
            EXPECT_EQ(fused[i].stays, expected[i].stays) << "piece " << i;
            EXPECT_EQ(fused[i].lines, expected[i].lines) << "piece " << i;
          }
        }
      }
    }
  }
}

// The lines at the start of a batch that stay as they are end where the
// first line that changes starts, and are counted; what they are is a
// batch that stays as it is, and the line behind them is not.
TEST(LineBatch, TheLinesThatStayEndWhereTheFirstLineThatChangesStarts) {
  const std::string longest(kTextLimit, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    bool ends_the_data;
    std::size_t length;
    std::size_t lines;
  };
  const Case cases[] = {
      {"empty", "", false, 0, 0},
      {"all of them", "ab\r\n\r\ncd\r\n", false, 10, 3},
      {"up to the line of a brace", "ab\r\ncd{x\r\nef\r\n", false, 4, 1},
      {"a brace in the first line", "{ab\r\ncd\r\n", false, 0, 0},
      {"up to the line of a lone CR", "ab\r\ncd\ref\r\n", false, 4, 1},
      {"a lone CR as the last byte", "ab\r\ncd\r", false, 4, 1},
      {"lone LFs inside the lines", "a\nb\r\n\n{\r\n", false, 5, 1},
      {"up to a last line without CR LF", "ab\r\ncd\r\nef", true, 8, 2},
      {"a last line in CR LF", "ab\r\ncd\r\n", true, 8, 2},
      {"a line at the limit", "x\r\n" + longest + "\r\n", false, kTextLimit + 5, 2},
      {"up to a line one byte too long", "x\r\n" + longest + "a\r\ny\r\n", false, 3, 1},
      {"a line too long behind the first change", "x\r\n{\r\n" + longest + "a\r\n", false, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BatchPiece piece = lines_that_stay(c.bytes.data(), c.bytes.size(), c.ends_the_data);
    EXPECT_TRUE(piece.stays);
    EXPECT_EQ(piece.length, c.length);
    EXPECT_EQ(piece.lines, c.lines);
    const bool all = piece.length == c.bytes.size();
    EXPECT_TRUE(stays_as_it_is(c.bytes.data(), piece.length, c.ends_the_data && all));
    if (all) continue;
    const std::size_t next =
        end_of_first_line(c.bytes.data() + piece.length, c.bytes.size() - piece.length);
    const bool next_ends_the_data = next == 0;
    EXPECT_FALSE(stays_as_it_is(c.bytes.data() + piece.length,
                                next_ends_the_data ? c.bytes.size() - piece.length : next,
                                c.ends_the_data && next_ends_the_data));
  }
}

// The lines taken at once from the lines that change, converted, never
// take more than the room the writer always has (kLongestStretch): the
// lines in the first kLinesAtATime bytes, or the first line alone, or a
// line too long to be whole cut at kLongestStretch.
TEST(LineBatch, TheLinesTakenAtOnceFitTheRoomTheWriterAlwaysHas) {
  constexpr std::size_t kAtATime = InputStream::kLinesAtATime;
  std::string hundreds;  // lines of 100 bytes
  while (hundreds.size() < 40'000) hundreds += std::string(98, 'h') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t take;
  };
  const Case cases[] = {
      {"all, when they fit", "ab\r\ncd\ref", 9},
      {"the lines in the first bytes", hundreds, kAtATime / 100 * 100},
      {"only lone CRs", std::string(40'000, '\r'), kAtATime},
      {"a CR LF that ends in the byte behind them",
       std::string(kAtATime - 1, 'a') + "\r\nb\r\n" + std::string(kAtATime, 'c'), kAtATime + 1},
      {"a long first line alone", std::string(20'000, 'a') + "\r\nb\r\n", 20'002},
      {"a long first line with a lone CR", std::string(20'000, 'a') + "\rb\r\n", 20'001},
      {"a line too long to be whole", std::string(40'000, 'a'), kLongestStretch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t take = lines_at_once(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(take, c.take);
    std::vector<char> room(kLongestStretch + 64, '\xa5');
    const ConvertedBatch made = convert_lines(c.bytes.data(), take, false, room.data());
    EXPECT_LE(made.length, kLongestStretch);
    EXPECT_TRUE(std::all_of(room.begin() + kLongestStretch, room.end(), [](char byte) {
      return byte == '\xa5';
    })) << "written past the room";
  }
}

// Lines of a byte or two, with every kind of line end and a "{" here and
// there, are converted many at a time; they come out as line by line.
TEST(LineBatch, ShortLinesConvertAsTheFileDoesLineByLine) {
  const std::string units[] = {
      "\r",   "x\ry\n", "\r\n",     "a\r{\nb\r",  "{\r",  "\r{",       "{CS\r\n\r", "\n\r",
      "ab\n", "\r\r\n", "x\r\n{\r", "{{CSTM\r\r", "\0\r", "{\r\n\n\r", "C\rS{\rCS", "\r\n{",
  };
  std::vector<char> out;
  for (const std::string& unit : units) {
    for (const std::size_t times : {1, 7, 40}) {
      std::string document;
      for (std::size_t i = 0; i < times; ++i) document += unit;
      for (const std::string& last : {std::string(), std::string("end"), std::string("\n")}) {
        const std::string infile = document + last;
        SCOPED_TRACE(shown(infile));
        const ConvertedBatch made = convert_line_batch(infile.data(), infile.size(), true, out);
        ASSERT_FALSE(made.line_too_long);
        EXPECT_TRUE(same_bytes(std::string(out.data(), made.length),
                               converted_line_by_line(infile).outfile));
        EXPECT_EQ(made.lines,
                  static_cast<std::size_t>(std::count(out.data(), out.data() + made.length, '\r')));
      }
    }
  }
}

/// `bytes` with an LF behind every CR that has none, one byte at a time.
std::string with_crlf_one_by_one(const std::string& bytes) {
  std::string made;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    made += bytes[i];
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) made += '\n';
  }
  return made;
}

// Lines with no "{" only get their line ends made CR LF, sixteen bytes at a
// time, by either way of moving bytes, up to the first "{": a lone CR at
// every place of the sixteen, CR LFs split between two sixteens, every mix
// of lone CRs in eight bytes (the shuffles' table), a "{" anywhere, and the
// bytes behind the last sixteen.
TEST(LineBatch, LoneCrsGetTheirLfByEveryWayOfMovingBytes) {
  std::vector<std::string> cases;
  for (std::size_t at = 0; at < 40; ++at) {
    for (const char* line_end : {"\r", "\r\n", "\r\r", "\n\r"}) {
      cases.push_back(std::string(at, 'a') + line_end + std::string(40, 'b'));
      cases.push_back(std::string(at, 'a') + line_end);
    }
  }
  for (unsigned lone = 0; lone < 256; ++lone) {
    std::string eights;
    for (int times = 0; times < 6; ++times) {
      for (unsigned bit = 0; bit < 8; ++bit) eights += (lone >> bit & 1) != 0 ? "\r" : "x";
      eights += "\r\n";
    }
    cases.push_back(eights);
  }
  for (std::size_t at = 0; at < 70; ++at) cases.push_back(std::string(at, '\r') + "{\r\r\n");
  cases.push_back(std::string(100, '\r'));
  cases.push_back(std::string(100, '\r') + "\n");
  std::mt19937 engine(7);
  for (int i = 0; i < 200; ++i) {
    std::string mixed(engine() % 300, 'x');
    for (char& byte : mixed) byte = "\r\nx\0"[engine() % 4];
    cases.push_back(mixed);
  }
  for (const LineEndMoves moves : {LineEndMoves::kFastest, LineEndMoves::kSixteenBytes}) {
    for (const std::string& bytes : cases) {
      // Guard bytes behind the room, which must stay as they are.
      std::vector<char> out(2 * bytes.size() + 2 + 16, '\xa5');
      std::size_t line_ends = 0;
      const char* const end = bytes.data() + bytes.size();
      const MadeCrlf made =
          with_crlf_line_ends(bytes.data(), end, end, out.data(), line_ends, moves);
      const std::string before_a_brace = bytes.substr(0, bytes.find('{'));
      EXPECT_EQ(made.in, bytes.data() + before_a_brace.size());
      EXPECT_TRUE(
          same_bytes(std::string(out.data(), made.out), with_crlf_one_by_one(before_a_brace)))
          << (moves == LineEndMoves::kFastest ? "fastest: " : "sixteen bytes: ") << shown(bytes);
      EXPECT_EQ(line_ends, static_cast<std::size_t>(
                               std::count(before_a_brace.begin(), before_a_brace.end(), '\r')));
      EXPECT_EQ(std::count(out.end() - 16, out.end(), '\xa5'), 16) << shown(bytes);
    }
  }
}

// Where the reader's blocks, its reads and the sixteen and 64 bytes the
// converter looks at once end, every kind of line end and a Ctrl-Z, a "{"
// and a line at the limit can come: the one-thread conversion and a batch
// of the whole file write what line by line writes.
TEST(LineBatch, LineEndsAtEveryEdgeConvertAsLineByLine) {
  const char* const units[] = {"\r\n",     "\r",     "\r\r\n", "{CS\r",    "\x1a",
                               "\r\x1a\n", "x\r\n{", "\n\r",   "\r\n\r\n{"};
  std::vector<std::size_t> before;
  for (std::size_t at = 0; at <= 18; ++at) before.push_back(at);
  for (const std::size_t at : {30, 31, 32, 33, 62, 63, 64, 65, 127, 128}) before.push_back(at);
  // Where the reader hands out its lines, and the longest line there is.
  for (const std::size_t edge : {InputStream::kLinesAtATime, kTextLimit}) {
    for (std::size_t at = edge - 2; at <= edge + 1; ++at) before.push_back(at);
  }
  for (const char* unit : units) {
    for (const std::size_t at : before) {
      // Short lines up to `at`, so that the unit's line ends are not the
      // first; a single long line when `at` is near the limit.
      std::string document;
      if (at < 200) {
        while (document.size() + 5 <= at) document += "abc\r\n";
      }
      document += std::string(at - document.size(), 'a');
      document += unit;
      document += "tail\r\nend";
      SCOPED_TRACE(shown(document.substr(at >= 8 ? at - 8 : 0, 24)) + " at " + std::to_string(at));
      const LineByLine expected = converted_line_by_line(document);
      for (const std::size_t block_size :
           {std::size_t{1}, std::size_t{16}, std::size_t{17}, InputStream::kDefaultBlockSize}) {
        if (block_size == 1 && document.size() > 1000) continue;  // a read for every byte
        const ScopedDirectory dir;
        write_file(dir.file("in.txt"), document);
        RecordingScreen screen;
        const std::string failure = failure_of([&] {
          InputStream input(dir.file("in.txt"), block_size);
          OutputStream output(dir.file("out.txt"), input.opened(), screen);
          convert_on_one_thread(input, output);
          output.finish();
        });
        EXPECT_EQ(failure, expected.failure) << "blocks of " << block_size;
        EXPECT_TRUE(same_bytes(read_file(dir.file("out.txt")), expected.outfile))
            << "blocks of " << block_size;
      }
      const std::size_t length = length_before_ctrl_z(document.data(), document.size());
      std::vector<char> out;
      const ConvertedBatch made = convert_line_batch(document.data(), length, true, out);
      EXPECT_EQ(made.line_too_long, expected.failure != "no failure");
      EXPECT_TRUE(same_bytes(std::string(out.data(), made.length),
                             expected.outfile.substr(0, made.length)));
      if (!made.line_too_long) {
        EXPECT_EQ(made.length, expected.outfile.size());
      }
    }
  }
}

}  // namespace
}  // namespace decurly
