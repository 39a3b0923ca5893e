// Infile changed by another program while decurly converts it: shortened,
// extended or rewritten in place at a known call of the run, on one thread
// and on several, with a copy by the system pending or a batch being read.
// The run must never end well, and Outfile must hold only whole lines of
// what the unchanged file converts to.
#include "conversion/file_conversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <random>
#include <string>

#include "files/input_stream.h"
#include "files/output_stream.h"
#include "platform/signals.h"
#include "support/byte_comparison.h"
#include "support/documents.h"
#include "support/faulty_file_calls.h"
#include "support/line_by_line.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

using testing::converted_line_by_line;
using testing::DocumentKind;
using testing::line_start_from;
using testing::LineByLine;
using testing::random_document;
using testing::random_infile;
using testing::read_file;
using testing::same_bytes;
using testing::ScopedDirectory;
using testing::whole_lines_of;
using testing::write_file;
using Call = FaultyFileCalls::Call;

const std::string kNoFailure = "no failure";
constexpr ThreadPlan kOneThread{};
constexpr unsigned kNoBatches = ~0U;
const std::string kChanged = report(error::kFileInUse, Location::kReadInput);

/// What a run wrote and the failure it ended in.
struct Outcome {
  std::string failure;
  std::string outfile;
};

/// Writes `bytes` as Infile with a modification time long past, so that
/// any later write to it moves the time, however coarse the clock.
void write_infile(const std::string& path, const std::string& bytes) {
  write_file(path, bytes);
  const timespec long_ago[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
}

/// Converts as the program does once the files are open, every call of
/// both streams going through `calls`.
Outcome converted(const std::string& infile, const std::string& outfile, ThreadPlan plan,
                  FileCalls& calls) {
  const testing::WatchedSignals watch;
  RecordingScreen screen;
  const std::string failure = failure_of([&] {
    InputStream input(infile, InputStream::kDefaultBlockSize, calls);
    OutputStream output(outfile, input.opened(), screen, calls);
    convert_all_lines_with(input, output, plan);
    output.finish();
  });
  return {failure, read_file(outfile)};
}

/// How another program changes Infile.
enum class Change { kShortened, kExtended, kRewritten };

const char* name_of(Change change) {
  switch (change) {
    case Change::kShortened:
      return "shortened";
    case Change::kExtended:
      return "extended";
    case Change::kRewritten:
      return "rewritten in place";
  }
  return "";
}

/// Changes the file at `path`, which holds `bytes`, as `change` says;
/// a shortened file ends `keep` bytes in.
void change_the_file(const std::string& path, const std::string& bytes, Change change,
                     std::size_t keep) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  switch (change) {
    case Change::kShortened:
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(keep)), 0);
      break;
    case Change::kExtended: {
      const std::string more = "a line added {CSbehind\r\n";
      ASSERT_EQ(::pwrite(fd, more.data(), more.size(), static_cast<off_t>(bytes.size())),
                static_cast<ssize_t>(more.size()));
      break;
    }
    case Change::kRewritten: {
      // The same size, a "{" at the start of every line that needs no change.
      std::string rewritten = bytes;
      for (std::size_t at = 0; (at = rewritten.find("\r\n", at)) != std::string::npos; at += 2) {
        if (at + 2 < rewritten.size() && rewritten[at + 2] != '{') rewritten[at + 2] = '{';
      }
      ASSERT_EQ(::pwrite(fd, rewritten.data(), rewritten.size(), 0),
                static_cast<ssize_t>(rewritten.size()));
      break;
    }
  }
  ::close(fd);
}

/// Outfile holds only whole lines of `full`, from its start.
::testing::AssertionResult is_whole_lines_of(const std::string& outfile, const std::string& full) {
  if (outfile.find('{') != std::string::npos) {
    return ::testing::AssertionFailure() << "a \"{\" in Outfile";
  }
  return testing::same_bytes(outfile, whole_lines_of(full, outfile.size()));
}

TEST(ChangedInfile, EndsTheRunWithError70AndWholeLinesOfTheUnchangedConversion) {
  const ScopedDirectory dir;
  const std::string in = dir.file("in.txt");
  const std::string out = dir.file("out.txt");
  // Long stretches of lines that need no change with lines to convert
  // between them: lines that keep their size, behind which the system
  // copies the stretches on several threads, or lines that do not, behind
  // which the stretches are written.
  for (const DocumentKind kind :
       {DocumentKind::kMostlyUnchangedSameSize, DocumentKind::kMostlyUnchanged}) {
    const std::string document = random_document(21, 3'000'000, kind);
    write_infile(in, document);
    FaultyFileCalls clean;
    const Outcome full = converted(in, out, kOneThread, clean);
    ASSERT_EQ(full.failure, kNoFailure);
    ASSERT_GT(clean.reads, 20);

    struct Case {
      const char* what;
      unsigned strippers;  ///< batches on this many stripper threads, or none
      Call call;
      int before;        ///< the change comes just before this call
      bool keeps_lines;  ///< lines converted before the change stay in Outfile
    };
    const Case cases[] = {
        {"a copy by the system pending", 2, Call::kCopy, 1, false},
        {"a later copy pending", 3, Call::kCopy, 3, true},
        {"batches being read", 2, Call::kPread, 6, false},
        // Lines put off for a copy are copied after the change, so they go too.
        {"batches being read", 4, Call::kPread, 40, false},
        {"the writer converting beside one stripper, a copy pending", 1, Call::kCopy, 2, true},
        {"the writer converting beside one stripper, being read", 1, Call::kPread, 7, false},
        {"one thread, early", kNoBatches, Call::kRead, 3, false},
        {"one thread, late", kNoBatches, Call::kRead, 20, true},
    };
    for (const Change change : {Change::kShortened, Change::kExtended, Change::kRewritten}) {
      for (const Case& c : cases) {
        if (kind == DocumentKind::kMostlyUnchanged && c.call == Call::kCopy) continue;
        SCOPED_TRACE(std::string(kind == DocumentKind::kMostlyUnchanged ? "shifted, " : "") +
                     name_of(change) + ", " + c.what + ", " +
                     (c.strippers == kNoBatches ? "no batches"
                                                : std::to_string(c.strippers) + " strippers"));
        write_infile(in, document);
        FaultyFileCalls calls;
        calls.act_on = c.call;
        calls.act_before = c.before;
        calls.action = [&] { change_the_file(in, document, change, document.size() * 2 / 5 + 17); };
        const ThreadPlan plan =
            c.strippers == kNoBatches ? kOneThread : ThreadPlan{true, c.strippers};
        const Outcome outcome = converted(in, out, plan, calls);
        ASSERT_TRUE(calls.acted) << "the run never came to the call";
        EXPECT_EQ(outcome.failure, kChanged);
        EXPECT_TRUE(is_whole_lines_of(outcome.outfile, full.outfile));
        if (c.keeps_lines) {
          EXPECT_GT(outcome.outfile.size(), 100'000u) << "the lines before the change are gone";
        }
      }
    }
  }
}

// Shortened at a random read or copy of a threaded run, to a random size:
// never a good end, and never anything in Outfile but whole lines of what
// one thread makes of the unchanged file.
TEST(ChangedInfile, ShortenedAtARandomPointOfAThreadedRunLeavesWholeLinesOfTheOneThreadResult) {
  const ScopedDirectory dir;
  const std::string in = dir.file("in.txt");
  const std::string out = dir.file("out.txt");
  const DocumentKind kinds[] = {DocumentKind::kEveryKind, DocumentKind::kUnchanged,
                                DocumentKind::kMostlyUnchanged};
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    const std::string document =
        random_document(seed, 1'100'000 + random() % 1'000'000, kinds[seed % 3]);
    write_infile(in, document);
    FaultyFileCalls one_thread;
    const Outcome full = converted(in, out, kOneThread, one_thread);
    ASSERT_EQ(full.failure, kNoFailure);

    const unsigned strippers = 1 + random() % 4;
    const ThreadPlan plan{true, strippers};
    FaultyFileCalls clean;
    ASSERT_TRUE(testing::same_bytes(converted(in, out, plan, clean).outfile, full.outfile));
    FaultyFileCalls calls;
    const bool at_a_copy = clean.copies > 0 && random() % 2 == 0;
    calls.act_on = at_a_copy ? Call::kCopy : Call::kPread;
    calls.act_before = 1 + static_cast<int>(random() % (at_a_copy ? clean.copies : clean.preads));
    const std::size_t keep = random() % document.size();
    calls.action = [&] { change_the_file(in, document, Change::kShortened, keep); };
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(strippers) +
                 " strippers, cut to " + std::to_string(keep) + " before " +
                 (at_a_copy ? "copy " : "pread ") + std::to_string(calls.act_before));
    const Outcome outcome = converted(in, out, plan, calls);
    if (!calls.acted) {
      // Once Outfile is shifted within its pages, which batches still go by
      // the system copy depends on how far the strippers are ahead of the
      // writer: a run that made fewer copies never came to this one, and
      // converted the unchanged file.
      ASSERT_TRUE(at_a_copy && kinds[seed % 3] != DocumentKind::kUnchanged);
      EXPECT_EQ(outcome.failure, kNoFailure);
      EXPECT_TRUE(testing::same_bytes(outcome.outfile, full.outfile));
      continue;
    }
    EXPECT_EQ(outcome.failure, kChanged);
    EXPECT_TRUE(is_whole_lines_of(outcome.outfile, full.outfile));
  }
}

// The one-thread conversion takes the lines in hand many at a time from the
// reader's block, whatever its size and whatever the writer gathers, and
// must write what reading them line by line writes, with the same failure.
TEST(OneThreadConversion, WritesWhatLineByLineWrites) {
  for (std::uint32_t seed = 1; seed <= 14; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 engine(seed);
    std::string document = random_infile(seed, engine);
    if (seed % 2 == 0) {
      // Short lines with lone CRs, which the reader hands out many at a time.
      std::string short_lines;
      static constexpr char kBytes[] = "\r\r\nx\ry\n{\r{CS\r\n";
      for (int i = 0; i < 3000; ++i) short_lines += kBytes[engine() % (sizeof kBytes - 1)];
      document.insert(line_start_from(document, engine() % document.size()), short_lines);
    }
    const LineByLine expected = converted_line_by_line(document);
    const StreamSizes defaults = stream_sizes_for(2, false);
    const StreamSizes sizes[] = {{1, defaults.write_buffer},   {3, 7},
                                 {128, defaults.write_buffer}, defaults,
                                 stream_sizes_for(1, true),    stream_sizes_for(1, false)};
    for (const StreamSizes size : sizes) {
      SCOPED_TRACE("blocks of " + std::to_string(size.read_block) + ", writes of " +
                   std::to_string(size.write_buffer));
      const ScopedDirectory dir;
      write_file(dir.file("in.txt"), document);
      RecordingScreen screen;
      const std::string failure = failure_of([&] {
        InputStream input(dir.file("in.txt"), size.read_block);
        OutputStream output(dir.file("out.txt"), input.opened(), screen, real_file_calls(),
                            size.write_buffer);
        convert_on_one_thread(input, output);
        output.finish();
      });
      EXPECT_EQ(failure, expected.failure);
      EXPECT_TRUE(same_bytes(read_file(dir.file("out.txt")), expected.outfile));
    }
  }
}

/// Converts the file at `infile` on one thread into `outfile`, through
/// `calls`, in reads of `read_block` and writes of `writes`, and checks that
/// it gives what line by line gives for `document`, with its line and byte
/// counts when it does not fail.
void expect_one_thread_as_line_by_line(const std::string& document, const std::string& infile,
                                       const std::string& outfile, std::size_t read_block,
                                       std::size_t writes, FaultyFileCalls& calls) {
  const LineByLine expected = converted_line_by_line(document);
  RecordingScreen screen;
  ConversionResult result;
  const std::string failure = failure_of([&] {
    InputStream input(infile, read_block, calls);
    OutputStream output(outfile, input.opened(), screen, calls, writes);
    result = convert_on_one_thread(input, output);
    output.finish();
  });
  EXPECT_EQ(failure, expected.failure);
  const std::string written = read_file(outfile);
  EXPECT_TRUE(same_bytes(written, expected.outfile));
  if (failure == kNoFailure) {
    EXPECT_EQ(result.lines,
              static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\r')));
    EXPECT_EQ(result.bytes, written.size());
  }
}

/// Lines that need no change, at least `bytes` of them.
std::string lines_that_stay(std::size_t bytes) {
  std::string lines;
  for (int i = 0; lines.size() < bytes; ++i) {
    lines += "plain words of line " + std::to_string(i) + ", which needs no change\r\n";
  }
  return lines;
}

// Into a file, runs of lines that need no change go out from the reader's
// block, between lines converted in the writer's buffer: whatever the edges
// of the reads, Outfile is what line by line makes, grows by whole buffers,
// and a run that lies in one read and is longer than the buffer goes out
// in a write larger than anything the buffer holds.
TEST(OneThreadConversion, RunsThatStayAreWrittenWholeAndInOrderBetweenConvertedLines) {
  constexpr std::size_t kWrites = 4096;
  const std::string run = lines_that_stay(3 * (kWrites + kLongestStretch));
  const std::string too_long(kTextLimit + 1, 'L');
  struct Case {
    const char* what;
    std::string document;
    std::size_t read_block;
    bool from_the_block;  ///< some write is larger than the buffer holds
  };
  const Case cases[] = {
      {"runs between changed lines", "a{CSb\r" + run + "c\rd\r\n" + run + "{", 1 << 20, true},
      {"runs across the edges of small reads", run + "x{\r\n" + run, 20'000, false},
      {"runs across the edges of large reads", run + "x{\r\n" + run + "\r" + run, 150'000, true},
      {"lines held before a run, a last line without CR LF", "{1\r{2\r" + run + "last", 1 << 20,
       true},
      {"a Ctrl-Z inside a run", run + "\x1a" + "{after\r\n", 1 << 20, true},
      {"a line too long behind a run", run + too_long + "\r\n" + run, 1 << 20, true},
      {"nothing but a run", run, 1 << 20, true},
      {"only lines that change", std::string(50'000, '\r') + "{CS\r\n", 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedDirectory dir;
    write_file(dir.file("in.txt"), c.document);
    FaultyFileCalls calls;
    expect_one_thread_as_line_by_line(c.document, dir.file("in.txt"), dir.file("out.txt"),
                                      c.read_block, kWrites, calls);
    ASSERT_FALSE(calls.write_sizes.empty());
    std::size_t written = 0;
    for (std::size_t i = 0; i + 1 < calls.write_sizes.size(); ++i) {
      written += calls.write_sizes[i];
      EXPECT_EQ(written % kWrites, 0u) << "write " << i + 1 << " ends inside a buffer";
    }
    const std::size_t largest =
        *std::max_element(calls.write_sizes.begin(), calls.write_sizes.end());
    EXPECT_EQ(largest > kWrites + kLongestStretch, c.from_the_block) << "largest write " << largest;
  }
}

/// `count` bytes of short lines that need no change; the last one may
/// have no line end.
std::string plain_lines(std::size_t count) {
  std::string lines(count, 'w');
  for (std::size_t i = 58; i + 1 < count; i += 60) {
    lines[i] = '\r';
    lines[i + 1] = '\n';
  }
  return lines;
}

// The first Ctrl-Z ends the data for good, wherever it lies against the
// edges of the reads and whatever is around it: Outfile is what line by
// line makes, and nothing behind it is read (the read after the one that
// brings it would be refused).
TEST(OneThreadConversion, TheFirstCtrlZEndsTheDataAtEveryPlaceAroundAReadEdge) {
  constexpr std::size_t kBlock = 1 << 16;
  const std::string too_long(kTextLimit + 10, 'z');
  struct Around {
    const char* what;
    std::string before;
    std::string after;
  };
  const Around arounds[] = {
      {"in a line that stays", "stays ", " more\r\n"},
      {"behind a \"{\"", "x{", "CS\r\n"},
      {"before a \"{\"", "x", "{CS\r\n"},
      {"in a line that changes", "{CSchanged ", " rest\r\n"},
      {"behind a CR LF", "line\r\n", "next\r\n"},
      {"behind a lone CR", "line\r", "next\r\n"},
      {"between CR and LF", "line\r", "\nnext\r\n"},
      {"before a line too long", "tail", too_long},
      {"behind a line too long", too_long, "\r\n"},
      {"as the last byte", "last", ""},
  };
  for (const Around& around : arounds) {
    for (int shift = -2; shift <= 2; ++shift) {
      const std::size_t ctrl_z = 3 * kBlock + shift;  // where it lies in Infile
      SCOPED_TRACE(std::string(around.what) + ", at " + std::to_string(shift) +
                   " from a read edge");
      const std::string document = plain_lines(ctrl_z - around.before.size()) + around.before +
                                   "\x1a" + around.after + "{CS\r" + too_long + "\r\n" +
                                   plain_lines(kBlock);
      const ScopedDirectory dir;
      write_file(dir.file("in.txt"), document);
      FaultyFileCalls calls;
      calls.fail_read_at = static_cast<int>(ctrl_z / kBlock) + 2;
      expect_one_thread_as_line_by_line(document, dir.file("in.txt"), dir.file("out.txt"), kBlock,
                                        4096, calls);
    }
  }
}

// A stop signal that comes while a run that stays is read ends the
// conversion behind the lines of that read: Outfile holds whole lines from
// the start, fewer than all, without a failure.
TEST(OneThreadConversion, AStopBetweenReadsLeavesWholeLinesOfTheRunsAndTheChangedLines) {
  const std::string run = lines_that_stay(100'000);
  const std::string document = run + "a{CSb\rc\r\n" + run + "{" + run + "\r" + run;
  const LineByLine full = converted_line_by_line(document);
  for (const int stop_at_read : {2, 3, 5}) {
    SCOPED_TRACE("the stop during read " + std::to_string(stop_at_read));
    const ScopedDirectory dir;
    write_file(dir.file("in.txt"), document);
    RecordingScreen screen;
    FaultyFileCalls calls;
    calls.act_on = Call::kRead;
    calls.act_before = stop_at_read;
    calls.action = [] { raise(SIGTERM); };
    ConversionResult result;
    {
      const testing::WatchedSignals watch;
      EXPECT_EQ(failure_of([&] {
                  InputStream input(dir.file("in.txt"), 64 * 1024, calls);
                  OutputStream output(dir.file("out.txt"), input.opened(), screen, calls, 8192);
                  result = convert_on_one_thread(input, output);
                }),
                kNoFailure);
    }
    ASSERT_TRUE(calls.acted);
    EXPECT_EQ(result.end, ConversionResult::End::kStopSignal);
    EXPECT_EQ(result.stop_signal, SIGTERM);
    const std::string outfile = read_file(dir.file("out.txt"));
    EXPECT_EQ(result.bytes, outfile.size());
    EXPECT_TRUE(is_whole_lines_of(outfile, full.outfile));
    EXPECT_GT(outfile.size(), 0u);
    EXPECT_LT(outfile.size(), full.outfile.size());
  }
}

// Who converts what: the one-thread conversion wherever batches cannot be
// had or would not pay, else stripper threads beside the cutting and
// writing ones, as many as the processors beyond those two, one to three.
TEST(ThreadPlan, FitsTheInputTheOutputAndTheProcessors) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    std::uint64_t size;
    bool into_a_descriptor;
    unsigned processors;
    ThreadPlan plan;
  };
  const Case cases[] = {
      {"standard input or a device", 0, true, 8, kOneThread},
      {"a small file", kMiB - 1, true, 8, kOneThread},
      {"into a device that shows or discards lines", 64 * kMiB, false, 8, kOneThread},
      {"one processor", 4096 * kMiB, true, 1, kOneThread},
      {"two processors, the smallest file shared", kMiB, true, 2, {true, 1}},
      {"three processors", 64 * kMiB, true, 3, {true, 1}},
      {"four processors", 64 * kMiB, true, 4, {true, 2}},
      {"five processors", 64 * kMiB, true, 5, {true, 3}},
      {"many processors", 4096 * kMiB, true, 64, {true, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ThreadPlan plan = thread_plan_for(c.size, c.into_a_descriptor, c.processors);
    EXPECT_EQ(plan.in_batches, c.plan.in_batches);
    EXPECT_EQ(plan.strippers, c.plan.strippers);
  }
}

}  // namespace
}  // namespace decurly
