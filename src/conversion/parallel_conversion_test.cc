#include "conversion/parallel_conversion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "conversion/file_conversion.h"
#include "conversion/line_batch.h"
#include "files/input_stream.h"
#include "files/output_stream.h"
#include "platform/signals.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/faulty_file_calls.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

using testing::DocumentKind;
using testing::holds_whole_lines;
using testing::random_document;
using testing::read_file;
using testing::same_bytes;
using testing::ScopedDirectory;
using testing::WatchedSignals;
using testing::whole_lines_of;
using testing::write_file;

constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kLargestBatch = ParallelSettings{}.batch_size;
const std::string kNoFailure = "no failure";
const std::string kTooLong = report(error::kTextTooLong, Location::kLineLength);

/// What a conversion wrote and the failure it ended in.
struct Outcome {
  std::string failure;
  std::string outfile;
  ConversionResult result;  ///< when there was no failure
};

/// The lines and bytes of Outfile as the result of its conversion counts them.
void expect_result_counts(const ConversionResult& result, const std::string& outfile) {
  EXPECT_EQ(result.lines,
            static_cast<std::uint64_t>(std::count(outfile.begin(), outfile.end(), '\r')));
  EXPECT_EQ(result.bytes, outfile.size());
}

/// Converts as the program does once the files are open: with decurly's
/// signal handling, finishing Outfile when all went well. Outfile is read once
/// the streams are gone, so that it holds what they write out on a failure.
Outcome converted_on_one_thread(const std::string& infile, const std::string& outfile,
                                FileCalls& output_calls = real_file_calls()) {
  const WatchedSignals watch;
  RecordingScreen screen;
  ConversionResult result;
  const std::string failure = failure_of([&] {
    InputStream input(infile);
    OutputStream output(outfile, input.opened(), screen, output_calls);
    result = convert_on_one_thread(input, output);
    output.finish();
  });
  return {failure, read_file(outfile), result};
}

/// Converts `input` on several threads, as `convert_all_lines` does when
/// the file is large.
ConversionResult convert_in_parallel(const InputStream& input, OutputStream& output,
                                     const ParallelSettings& settings) {
  const std::unique_ptr<ParallelConversion> conversion =
      ParallelConversion::start(input, output, settings);
  EXPECT_NE(conversion, nullptr);
  if (conversion == nullptr) return {};
  return conversion->convert();
}

/// The same as `converted_on_one_thread` on several threads.
Outcome converted_in_parallel(const std::string& infile, const std::string& outfile,
                              const ParallelSettings& settings,
                              FileCalls& input_calls = real_file_calls(),
                              FileCalls& output_calls = real_file_calls()) {
  const WatchedSignals watch;
  RecordingScreen screen;
  ConversionResult result;
  const std::string failure = failure_of([&] {
    InputStream input(infile, InputStream::kDefaultBlockSize, input_calls);
    OutputStream output(outfile, input.opened(), screen, output_calls);
    result = convert_in_parallel(input, output, settings);
    output.finish();
  });
  return {failure, read_file(outfile), result};
}

/// What one thread makes of the bytes of `infile` before `end`.
Outcome converted_up_to(const std::string& infile, std::size_t end, const ScopedDirectory& dir) {
  write_file(dir.file("part.txt"), std::string_view(infile).substr(0, end));
  return converted_on_one_thread(dir.file("part.txt"), dir.file("part-out.txt"));
}

std::string settings_shown(const ParallelSettings& settings) {
  return std::to_string(settings.strippers) + " strippers, batches of " +
         std::to_string(settings.batch_size) + (settings.map_batches ? ", mapped" : ", read");
}

/// The same settings with the batches mapped.
ParallelSettings mapped(ParallelSettings settings) {
  settings.map_batches = true;
  return settings;
}

struct Document {
  const char* what;
  std::string bytes;
  std::string failure;  ///< how converting it ends
};

/// Infiles with every kind of line and line end. Whatever the batch size,
/// batch edges fall behind CR LFs and lone CRs, and reads of the cutting
/// thread end between a CR and its LF somewhere.
const std::vector<Document>& documents() {
  static const std::vector<Document> all = [] {
    const std::string longest(kTextLimit, 'L');
    std::string at_the_limit;
    for (int i = 0; i < 12; ++i) at_the_limit += longest + (i % 3 == 0 ? "\r" : "\r\n") + "x\r\n";
    // A first line end far past where the cutting thread starts to look,
    // then lines at the limit.
    std::string edge_of_a_read = std::string(28'670, 'E') + "\r\n";
    for (int i = 0; i < 12; ++i) edge_of_a_read += longest + "\r\n";
    // A cut at or behind byte `from` reads from there 4 KiB, then 8 and
    // 16 KiB, each read beginning at the last byte of the one before, whose
    // last bytes are then `from` + 4095, 12,286 and 28,669. A batch of size
    // b that starts a line begins to look b - 1 bytes into it: for each
    // size the tests use, lines here put their CR on each of these bytes
    // and next to it, once with an LF behind it and once alone. Each is
    // followed by a line at the limit, whose end is out of reach of that
    // cut: a line end missed there fails the batch as too long. Lines for
    // larger batches come first, so that each line starts a batch at its
    // own size.
    std::string ends_on_edges;
    for (const std::size_t batch : {4096, 100, 7, 1}) {
      for (const std::size_t last_byte : {4095, 12'286, 28'669}) {
        for (const std::size_t length :
             {batch + last_byte - 2, batch + last_byte - 1, batch + last_byte}) {
          if (length > kTextLimit) continue;
          ends_on_edges += std::string(length, 'E') + "\r\n" + longest + "\r\n";
          ends_on_edges += std::string(length, 'R') + "\r" + longest + "\r\n";
        }
      }
    }
    std::string only_line_ends;
    for (int i = 0; i < 20'000; ++i) only_line_ends += "\r\n";
    std::string ctrl_z = random_document(2, 600'000, DocumentKind::kEveryKind);
    ctrl_z.insert(ctrl_z.size() / 2, std::string("{C") + kCtrlZ + "S{{TMCS\r\n");
    return std::vector<Document>{
        {"every kind of line",
         random_document(1, 1'000'000, DocumentKind::kEveryKind) + "the {CSlast line{{TMCS",
         kNoFailure},
        {"a Ctrl-Z in the middle", ctrl_z, kNoFailure},
        {"a line one byte too long",
         random_document(3, 400'000, DocumentKind::kEveryKind) + longest + "T\r\n" +
             random_document(4, 100'000, DocumentKind::kEveryKind),
         kTooLong},
        {"a line with no line end within reach",
         random_document(5, 200'000, DocumentKind::kEveryKind) + std::string(100'000, 'F') +
             random_document(6, 50'000, DocumentKind::kEveryKind),
         kTooLong},
        {"lines at the limit", at_the_limit, kNoFailure},
        {"a line end on the edge of a read", edge_of_a_read, kNoFailure},
        {"line ends on the edges of every read", ends_on_edges, kNoFailure},
        {"every line unchanged", random_document(7, 2'000'000, DocumentKind::kUnchanged),
         kNoFailure},
        {"unchanged and changed stretches",
         random_document(8, 1'500'000, DocumentKind::kMostlyUnchanged), kNoFailure},
        {"empty", "", kNoFailure},
        {"only CR LF", only_line_ends, kNoFailure},
        {"a last line ending in a lone CR",
         random_document(9, 200'000, DocumentKind::kEveryKind) + "last\r", kNoFailure},
    };
  }();
  return all;
}

class ParallelConversionTest : public ::testing::TestWithParam<std::tuple<unsigned, std::size_t>> {
 protected:
  // The Infiles and what one thread makes of them, once for all settings.
  static void SetUpTestSuite() {
    dir_ = new ScopedDirectory;
    for (std::size_t i = 0; i < documents().size(); ++i) {
      write_file(infile(i), documents()[i].bytes);
      on_one_thread_.push_back(converted_on_one_thread(infile(i), dir_->file("one-thread.txt")));
    }
  }
  static void TearDownTestSuite() {
    on_one_thread_.clear();
    delete dir_;
    dir_ = nullptr;
  }

  static std::string infile(std::size_t i) { return dir_->file("in" + std::to_string(i) + ".txt"); }
  ParallelSettings settings() const {
    return {.strippers = std::get<0>(GetParam()), .batch_size = std::get<1>(GetParam())};
  }

  static ScopedDirectory* dir_;
  static std::vector<Outcome> on_one_thread_;
};

ScopedDirectory* ParallelConversionTest::dir_ = nullptr;
std::vector<Outcome> ParallelConversionTest::on_one_thread_;

TEST_P(ParallelConversionTest, WritesWhatOneThreadWritesAndFailsAsItFails) {
  for (std::size_t i = 0; i < documents().size(); ++i) {
    SCOPED_TRACE(documents()[i].what);
    const Outcome& expected = on_one_thread_[i];
    EXPECT_EQ(expected.failure, documents()[i].failure);
    for (const ParallelSettings& settings : {settings(), mapped(settings())}) {
      SCOPED_TRACE(settings_shown(settings));
      const Outcome parallel = converted_in_parallel(infile(i), dir_->file("out.txt"), settings);
      EXPECT_EQ(parallel.failure, expected.failure);
      EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
      if (expected.failure == kNoFailure) {
        // Both paths count what they wrote the same way.
        expect_result_counts(expected.result, expected.outfile);
        expect_result_counts(parallel.result, parallel.outfile);
        EXPECT_EQ(parallel.result.end, ConversionResult::End::kEndOfData);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StrippersAndBatchSizes, ParallelConversionTest,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u, 3u, 4u),
                                            ::testing::Values(std::size_t{1}, std::size_t{7},
                                                              std::size_t{100}, std::size_t{4096},
                                                              kLargestBatch)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "StrippersBatchesOf" +
                                  std::to_string(std::get<1>(info.param));
                         });

// --- refusals ---------------------------------------------------------------

const ParallelSettings kSomeSettings[] = {
    {.strippers = 1, .batch_size = 100},
    {.strippers = 2, .batch_size = 4096, .map_batches = true},
    {.strippers = 4, .batch_size = kLargestBatch},
    {.strippers = 4, .batch_size = kLargestBatch, .map_batches = true},
};

/// The system, with a bad spot on the disk at the byte `refused`: as the
/// system does, a pread that reaches it gives the bytes before it, and one
/// that starts there is refused with EIO; a view over it is let go of as
/// spoiled, as the system's SIGBUS there leaves it. Every thread of a
/// conversion reads through it.
class ReadsRefusedAt : public FileCalls {
 public:
  explicit ReadsRefusedAt(std::uint64_t refused) : refused_(refused) {}

  const char* map(int fd, std::uint64_t offset, std::size_t count) override {
    const char* view = FileCalls::map(fd, offset, count);
    if (view != nullptr && offset <= refused_ && refused_ < offset + count) {
      const std::lock_guard lock(mutex_);
      over_the_spot_.push_back(view);
    }
    return view;
  }

  bool unmap(const char* view, std::size_t count) override {
    const bool whole = FileCalls::unmap(view, count);
    const std::lock_guard lock(mutex_);
    const auto found = std::find(over_the_spot_.begin(), over_the_spot_.end(), view);
    if (found == over_the_spot_.end()) return whole;
    over_the_spot_.erase(found);
    return false;
  }

  std::ptrdiff_t pread(int fd, void* buffer, std::size_t count, std::uint64_t offset) override {
    const auto from = static_cast<std::uint64_t>(offset);
    if (from == refused_) {
      ++refusals;
      errno = EIO;
      return -1;
    }
    if (from < refused_ && refused_ < from + count) {
      count = static_cast<std::size_t>(refused_ - from);
    }
    return FileCalls::pread(fd, buffer, count, offset);
  }

  std::atomic<int> refusals{0};

 private:
  const std::uint64_t refused_;
  std::mutex mutex_;
  std::vector<const char*> over_the_spot_;
};

// The lines before a refused read are written as far as the batch that
// needed it, and not one byte of a line behind it; the failure is the one a
// refused read has on one thread.
TEST(ParallelConversionFaults, ARefusedReadEndsOutfileWithTheWholeLinesBeforeIt) {
  const ScopedDirectory dir;
  const std::string documents[] = {
      random_document(11, 1'000'000, DocumentKind::kEveryKind),
      random_document(12, 1'000'000, DocumentKind::kMostlyUnchanged),
  };
  for (const std::string& document : documents) {
    write_file(dir.file("in.txt"), document);
    for (const std::size_t refused : {std::size_t{0}, std::size_t{300'000}, std::size_t{777'777}}) {
      // Outfile is every line that ends before the refused byte, however
      // the batches fall around it: the lines one thread reading block by
      // block would write.
      const Outcome expected =
          converted_up_to(document, end_of_whole_lines(document.data(), refused), dir);
      for (const ParallelSettings& settings : kSomeSettings) {
        SCOPED_TRACE("byte " + std::to_string(refused) + " refused, " + settings_shown(settings));
        ReadsRefusedAt calls(refused);
        const Outcome parallel =
            converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"), settings, calls);
        EXPECT_EQ(parallel.failure, report(error::kDeviceFault, Location::kReadInput));
        EXPECT_GT(calls.refusals, 0);
        EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
      }
    }
  }
}

// The data ends at a Ctrl-Z: what comes behind it is never converted, so a
// refusal to read it is no failure, on one thread or on several.
TEST(ParallelConversionFaults, ARefusedReadBehindACtrlZIsNoFailure) {
  const ScopedDirectory dir;
  const std::string document = "a {CSline\r\nthe last line" + std::string(1, kCtrlZ) +
                               random_document(13, 3 * kLargestBatch, DocumentKind::kEveryKind);
  write_file(dir.file("in.txt"), document);
  const Outcome expected = converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"));
  ASSERT_EQ(expected.outfile, "a line\r\nthe last line\r\n");
  // Behind the first batch, where the cutting thread looks for its end.
  ReadsRefusedAt calls(kLargestBatch + 10);
  const Outcome parallel =
      converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"), {.strippers = 2}, calls);
  EXPECT_EQ(parallel.failure, kNoFailure);
  EXPECT_EQ(parallel.outfile, expected.outfile);
}

// A Ctrl-Z ends the data wherever it is: in a run of lines the system
// copies, next to a "{", a lone CR or a CR LF, on either side of where a
// batch is cut. Its batch is cut there, the lines before it in the batch
// still copied or converted as they are, and nothing behind it is written.
TEST(ParallelConversionCtrlZ, TheDataEndsAtACtrlZAnywhereAsOnOneThread) {
  const ScopedDirectory dir;
  std::string plain;
  while (plain.size() < 50'000) plain += "plain words of a line\r\n";
  const std::string document = plain + "a {CScode\r\n" + plain + "a lone CR\r" + plain;
  const std::size_t brace = document.find('{');
  const std::size_t lone_cr = document.find("CR\r") + 2;
  const std::size_t cr_lf = document.find('\r', 20'000);
  std::vector<std::size_t> places = {0, 1, document.size() - 1};
  for (const std::size_t near : {brace, lone_cr, cr_lf}) {
    for (std::size_t place = near - 2; place <= near + 2; ++place) places.push_back(place);
  }
  const std::size_t batch_sizes[] = {4096, kLargestBatch};
  for (const std::size_t batch_size : batch_sizes) {
    const std::size_t from = batch_size - 1;
    const std::size_t cut = from + end_of_first_line(&document[from], document.size() - from);
    for (std::size_t place = cut - 2; place <= cut + 1; ++place) places.push_back(place);
  }
  for (const std::size_t place : places) {
    SCOPED_TRACE("Ctrl-Z at " + std::to_string(place));
    std::string bytes = document;
    bytes[place] = kCtrlZ;
    write_file(dir.file("in.txt"), bytes);
    const Outcome expected = converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"));
    ASSERT_EQ(expected.failure, kNoFailure);
    ASSERT_LE(expected.outfile.size(), place + 2);
    for (const std::size_t batch_size : batch_sizes) {
      for (const unsigned strippers : {1u, 3u}) {
        const ParallelSettings read{.strippers = strippers, .batch_size = batch_size};
        for (const ParallelSettings& settings : {read, mapped(read)}) {
          SCOPED_TRACE(settings_shown(settings));
          const Outcome parallel =
              converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"), settings);
          EXPECT_EQ(parallel.failure, kNoFailure);
          EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
          expect_result_counts(parallel.result, parallel.outfile);
        }
      }
    }
  }
}

/// The system on a disk with room for `room` bytes of Outfile: the write or
/// copy that reaches the end of the room stores what fits, every one after
/// it is refused with ENOSPC. Outfile is written from one thread at a time.
class DiskWithRoomFor : public FileCalls {
 public:
  explicit DiskWithRoomFor(std::size_t room) : room_(room) {}

  std::ptrdiff_t write(int fd, const void* buffer, std::size_t count) override {
    if (stored_ == room_) return refuse();
    return stored(FileCalls::write(fd, buffer, std::min(count, room_ - stored_)));
  }

  std::ptrdiff_t copy(int fd_in, std::uint64_t* offset_in, int fd_out, std::size_t count) override {
    if (stored_ == room_) return refuse();
    return stored(FileCalls::copy(fd_in, offset_in, fd_out, std::min(count, room_ - stored_)));
  }

 private:
  static std::ptrdiff_t refuse() {
    errno = ENOSPC;
    return -1;
  }
  std::ptrdiff_t stored(std::ptrdiff_t put) {
    if (put > 0) stored_ += static_cast<std::size_t>(put);
    return put;
  }

  const std::size_t room_;
  std::size_t stored_ = 0;
};

// A full disk stops both at the same line with the same failure, whether
// the lines were converted, copied by the system, or both.
TEST(ParallelConversionFaults, AFullDiskFailsAsOnOneThreadWithTheSameBytes) {
  const ScopedDirectory dir;
  const std::string documents[] = {
      random_document(14, 1'000'000, DocumentKind::kEveryKind),
      random_document(15, 1'000'000, DocumentKind::kUnchanged),
      random_document(16, 1'500'000, DocumentKind::kMostlyUnchanged),
  };
  for (const std::string& document : documents) {
    write_file(dir.file("in.txt"), document);
    const std::string full =
        converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt")).outfile;
    const std::size_t full_size = full.size();
    for (const std::size_t room : {full_size / 3, full_size * 2 / 3 + 1}) {
      DiskWithRoomFor one_thread_disk(room);
      const Outcome expected =
          converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"), one_thread_disk);
      ASSERT_EQ(expected.failure, report(error::kMediumFull, Location::kWriteOutput));
      // The line the full disk cut is cut off.
      ASSERT_TRUE(expected.outfile == whole_lines_of(full, room));
      for (const ParallelSettings& settings : kSomeSettings) {
        SCOPED_TRACE("room for " + std::to_string(room) + ", " + settings_shown(settings));
        DiskWithRoomFor disk(room);
        const Outcome parallel = converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"),
                                                       settings, real_file_calls(), disk);
        EXPECT_EQ(parallel.failure, expected.failure);
        EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
      }
    }
  }
}

/// The system, counting the copies between files it is asked for, or
/// refusing every one as between two file systems.
class CopiesBetweenFiles : public FileCalls {
 public:
  explicit CopiesBetweenFiles(bool refused) : refused_(refused) {}

  std::ptrdiff_t copy(int fd_in, std::uint64_t* offset_in, int fd_out, std::size_t count) override {
    ++copies;
    if (refused_) {
      errno = EXDEV;
      return -1;
    }
    return FileCalls::copy(fd_in, offset_in, fd_out, count);
  }

  std::atomic<int> copies{0};

 private:
  const bool refused_;
};

// Batches that need no change go from file to file inside the system; where
// it cannot copy between the two, they are read and written instead.
TEST(ParallelConversionFaults, UnchangedLinesAreCopiedByTheSystemOrElseReadAndWritten) {
  const ScopedDirectory dir;
  const std::string documents[] = {
      random_document(17, 2'000'000, DocumentKind::kUnchanged),
      random_document(18, 1'500'000, DocumentKind::kMostlyUnchangedSameSize),
  };
  for (const std::string& document : documents) {
    write_file(dir.file("in.txt"), document);
    const Outcome expected = converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"));
    for (const bool refused : {false, true}) {
      for (const ParallelSettings& settings : kSomeSettings) {
        SCOPED_TRACE(settings_shown(settings) + (refused ? ", copies refused" : ""));
        CopiesBetweenFiles calls(refused);
        const Outcome parallel = converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"),
                                                       settings, real_file_calls(), calls);
        EXPECT_GT(calls.copies, 0);
        EXPECT_EQ(parallel.failure, kNoFailure);
        EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
      }
    }
  }
}

/// The system, summing up the bytes it copies between files by whether
/// they lie at the same place within a page in both (`in_line`) or not.
class CopiesAtTheirPlaces : public FileCalls {
 public:
  std::ptrdiff_t copy(int fd_in, std::uint64_t* offset_in, int fd_out, std::size_t count) override {
    const off_t to = ::lseek(fd_out, 0, SEEK_CUR);
    const std::uint64_t from = *offset_in;
    const std::ptrdiff_t copied = FileCalls::copy(fd_in, offset_in, fd_out, count);
    if (copied > 0) {
      (((from - static_cast<std::uint64_t>(to)) % 4096 == 0) ? in_line : shifted) +=
          static_cast<std::size_t>(copied);
    }
    return copied;
  }

  std::atomic<std::size_t> in_line{0};
  std::atomic<std::size_t> shifted{0};
};

// Lines that need no change are copied by the system only where they lie at
// the same places within their pages in both files; behind a change that
// moves them within their pages they are written, as the system copies
// those at half its speed. Only the batches cut before the first of them
// was converted, at most kBatchesAhead, may still go to the system.
TEST(ParallelConversionCopies, LinesThatStayAreCopiedWhereTheyLineUpAndWrittenWhereTheyAreShifted) {
  const ScopedDirectory dir;
  const std::string unchanged = random_document(31, 1'500'000, DocumentKind::kUnchanged);
  const std::size_t half = unchanged.find("\r\n", unchanged.size() / 2) + 2;
  struct Case {
    const char* what;
    std::string infile;
    bool shifted;         ///< Outfile is shifted behind the first change
    bool copies_in_line;  ///< a good part is copied by the system
  };
  const Case cases[] = {
      {"every line unchanged", unchanged, false, true},
      {"a code in the first line", "{CS" + unchanged, true, false},
      {"a stray brace half way", unchanged.substr(0, half) + "{" + unchanged.substr(half), true,
       true},
      {"a code, then lone CRs half way that make up for it",
       "{CS" + unchanged.substr(0, half) + "a\rb\rc\r" + unchanged.substr(half), true, true},
      {"changed lines that keep their size",
       random_document(32, 1'500'000, DocumentKind::kMostlyUnchangedSameSize), false, true},
  };
  // What the lines cut ahead of the writer can hold: a batch ends at the
  // first line end behind its size, and no line here is longer than 2,000.
  constexpr std::size_t kBatch = 4096;
  constexpr std::size_t kMostCopiedShifted = 32 * (kBatch + 2'002);
  for (const Case& c : cases) {
    write_file(dir.file("in.txt"), c.infile);
    const Outcome expected = converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"));
    ASSERT_EQ(expected.failure, kNoFailure);
    for (const unsigned strippers : {1u, 2u, 4u}) {
      for (const ParallelSettings& settings :
           {ParallelSettings{strippers, kBatch}, mapped(ParallelSettings{strippers, kBatch})}) {
        SCOPED_TRACE(std::string(c.what) + ", " + settings_shown(settings));
        CopiesAtTheirPlaces calls;
        const Outcome parallel = converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"),
                                                       settings, real_file_calls(), calls);
        EXPECT_EQ(parallel.failure, kNoFailure);
        EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
        if (c.shifted) {
          EXPECT_LE(calls.shifted, kMostCopiedShifted);
        } else {
          EXPECT_EQ(calls.shifted, 0u);
        }
        if (c.copies_in_line) {
          EXPECT_GT(calls.in_line, unchanged.size() / 4);
        }
      }
    }
  }
}

// Where the system will not map Infile, the batches are read instead, with
// the same bytes in Outfile and the same failures.
TEST(ParallelConversionFaults, BatchesThatCannotBeMappedAreRead) {
  const ScopedDirectory dir;
  const std::string documents[] = {
      random_document(22, 1'000'000, DocumentKind::kEveryKind) + "the {CSlast line",
      random_document(23, 1'000'000, DocumentKind::kMostlyUnchanged),
  };
  for (const std::string& document : documents) {
    write_file(dir.file("in.txt"), document);
    const Outcome expected = converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"));
    for (const ParallelSettings& settings : kSomeSettings) {
      SCOPED_TRACE(settings_shown(settings));
      FaultyFileCalls calls;
      calls.refuse_maps = true;
      const Outcome parallel =
          converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"), mapped(settings), calls);
      EXPECT_GT(calls.maps, 0);
      EXPECT_GT(calls.preads, calls.maps);
      EXPECT_EQ(parallel.failure, expected.failure);
      EXPECT_TRUE(same_bytes(parallel.outfile, expected.outfile));
    }
  }
}

// Infile cut short by another program while a stripper has a batch of it
// mapped, before it scans it: no bus error ends the run, it fails as for
// any changed Infile, and Outfile holds whole lines of the conversion. Cut
// to nothing, the view is sure to have lost the bytes it shows; cut to half,
// it may still hold them all.
TEST(ParallelConversionFaults, AnInfileCutShortUnderAMappedBatchFailsAsChanged) {
  const ScopedDirectory dir;
  const std::string document = random_document(24, 1'500'000, DocumentKind::kMostlyUnchanged);
  write_file(dir.file("in.txt"), document);
  const Outcome expected = converted_on_one_thread(dir.file("in.txt"), dir.file("out.txt"));
  ASSERT_EQ(expected.failure, kNoFailure);
  for (const std::size_t left : {std::size_t{0}, document.size() / 2}) {
    for (const int map : {1, 2, 5}) {
      for (const ParallelSettings& settings : kSomeSettings) {
        SCOPED_TRACE(settings_shown(settings) + ", cut to " + std::to_string(left) +
                     " bytes after map " + std::to_string(map));
        write_file(dir.file("in.txt"), document);
        FaultyFileCalls calls;
        calls.act_on = FaultyFileCalls::Call::kMap;
        calls.act_before = map;
        calls.action = [&] { ASSERT_EQ(truncate(dir.file("in.txt").c_str(), left), 0); };
        const Outcome parallel =
            converted_in_parallel(dir.file("in.txt"), dir.file("out.txt"), mapped(settings), calls);
        EXPECT_TRUE(calls.acted);
        if (left == 0) {
          EXPECT_GT(calls.spoiled_views, 0);
        }
        EXPECT_EQ(parallel.failure, report(error::kFileInUse, Location::kReadInput));
        EXPECT_TRUE(holds_whole_lines(parallel.outfile));
        EXPECT_TRUE(
            same_bytes(parallel.outfile, expected.outfile.substr(0, parallel.outfile.size())));
      }
    }
  }
}

// --- stop signals -------------------------------------------------------------

/// The system, sending the process SIGTERM once from the cutting thread,
/// the one that made it, as it reads at or behind `offset`: a signal from
/// outside, which goes to whichever thread takes it.
class StopWhileReading : public FileCalls {
 public:
  explicit StopWhileReading(std::uint64_t offset) : offset_(offset) {}

  std::ptrdiff_t pread(int fd, void* buffer, std::size_t count, std::uint64_t offset) override {
    if (std::this_thread::get_id() == cutting_thread_ &&
        static_cast<std::uint64_t>(offset) >= offset_ && !raised.exchange(true)) {
      kill(getpid(), SIGTERM);
    }
    return FileCalls::pread(fd, buffer, count, offset);
  }

  std::atomic<bool> raised{false};

 private:
  const std::uint64_t offset_;
  const std::thread::id cutting_thread_ = std::this_thread::get_id();
};

// A conversion blocks the outside signals on its own threads and the
// watch takes SIGTERM for a while: each test leaves both as they were.
class ParallelConversionStop : public ::testing::Test {
 protected:
  void SetUp() override {
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
    sigaction(SIGTERM, nullptr, &action_);
  }
  void TearDown() override {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), sigismember(&mask_, SIGTERM));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGTERM));
    struct sigaction action {};
    sigaction(SIGTERM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, action_.sa_handler);
  }

  sigset_t mask_;
  struct sigaction action_ {};
  ScopedDirectory dir_;
  RecordingScreen screen_;
};

TEST_F(ParallelConversionStop, ASignalBeforeTheStartWritesNothing) {
  write_file(dir_.file("in.txt"), random_document(19, 300'000, DocumentKind::kEveryKind));
  for (const ParallelSettings& settings : kSomeSettings) {
    SCOPED_TRACE(settings_shown(settings));
    const WatchedSignals watch;
    // The signal of the round before is forgotten: the conversions of the
    // other tests, each in a watch of its own, rely on that.
    EXPECT_EQ(stop_requested(), 0);
    raise(SIGTERM);
    ASSERT_EQ(stop_requested(), SIGTERM);
    EXPECT_EQ(failure_of([&] {
                InputStream input(dir_.file("in.txt"));
                OutputStream output(dir_.file("out.txt"), input.opened(), screen_);
                convert_in_parallel(input, output, settings);
              }),
              kNoFailure);
    EXPECT_EQ(read_file(dir_.file("out.txt")), "");
  }
}

// The stop comes while the cutting thread is three quarters through: the
// run ends without a failure and without finishing Outfile, which holds
// whole lines from the start, fewer than all.
TEST_F(ParallelConversionStop, ASignalWhileConvertingEndsOutfileAfterAWholeLine) {
  const std::string documents[] = {
      random_document(20, 1'000'000, DocumentKind::kEveryKind),
      // Copied a megabyte at a time: the stop comes between two copies.
      random_document(21, 2'000'000, DocumentKind::kUnchanged),
  };
  for (const std::string& document : documents) {
    write_file(dir_.file("in.txt"), document);
    const Outcome full = converted_on_one_thread(dir_.file("in.txt"), dir_.file("out.txt"));
    for (const ParallelSettings& settings : kSomeSettings) {
      SCOPED_TRACE(settings_shown(settings));
      StopWhileReading calls(document.size() * 3 / 4);
      ConversionResult result;
      {
        const WatchedSignals watch;
        EXPECT_EQ(failure_of([&] {
                    InputStream input(dir_.file("in.txt"), InputStream::kDefaultBlockSize, calls);
                    OutputStream output(dir_.file("out.txt"), input.opened(), screen_);
                    result = convert_in_parallel(input, output, settings);
                  }),
                  kNoFailure);
        EXPECT_EQ(stop_requested(), SIGTERM);
      }
      EXPECT_TRUE(calls.raised);
      const std::string outfile = read_file(dir_.file("out.txt"));
      EXPECT_EQ(result.end, ConversionResult::End::kStopSignal);
      EXPECT_EQ(result.stop_signal, SIGTERM);
      expect_result_counts(result, outfile);
      EXPECT_TRUE(holds_whole_lines(outfile));
      EXPECT_LT(outfile.size(), full.outfile.size());
      EXPECT_TRUE(same_bytes(outfile, full.outfile.substr(0, outfile.size())));
    }
  }
}

}  // namespace
}  // namespace decurly
