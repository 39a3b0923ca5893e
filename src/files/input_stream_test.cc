#include "files/input_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/byte_comparison.h"
#include "support/faulty_file_calls.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"

namespace decurly {
namespace {

constexpr char kCtrlZ = '\x1a';
const std::string kCtrlZText(1, kCtrlZ);

// Every rule is run with the reader's own block size and with tiny blocks,
// where each CR LF pair is split across two reads somewhere.
const std::size_t kBlockSizes[] = {1, 2, 3, 128, InputStream::kDefaultBlockSize};

struct LineCase {
  const char* what;
  std::string input;
  std::vector<std::string> lines;
};

std::vector<LineCase> line_cases() {
  const std::string x127(127, 'x');
  return {
      {"empty file", "", {}},
      {"last line without a line end", "abc", {"abc"}},
      {"CR LF adds no empty line", "abc\r\n", {"abc"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"CR CR LF is a line end and an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR", "a\n\rb", {"a\n", "b"}},
      {"lone LFs belong to the line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"file ends in a lone CR", "abc\r", {"abc"}},
      {"only line ends", "\r\n\r\r\n", {"", "", ""}},
      {"Ctrl-Z in the middle of a line", "ab" + kCtrlZText + "cd\r\nef", {"ab"}},
      {"Ctrl-Z as the first byte", kCtrlZText + "abc\r\n", {}},
      {"Ctrl-Z right after a line end", "abc\r\n" + kCtrlZText + "def\r\n", {"abc"}},
      {"Ctrl-Z between CR and LF", "abc\r" + kCtrlZText + "\ndef", {"abc"}},
      {"NUL and 8-bit bytes pass through",
       std::string("\0a\0\r\n\x80\xff\xe9\x1b[0m\r\n", 14),
       {std::string("\0a\0", 3), "\x80\xff\xe9\x1b[0m"}},
      {"lines of 255, 256, 257 and 512 bytes",
       std::string(255, 'a') + "\r\n" + std::string(256, 'b') + "\r\n" + std::string(257, 'c') +
           "\r" + std::string(512, 'd'),
       {std::string(255, 'a'), std::string(256, 'b'), std::string(257, 'c'),
        std::string(512, 'd')}},
      {"CR ends a 128-byte block, LF starts the next", x127 + "\r\nnext\r\n", {x127, "next"}},
      {"CR ends a 128-byte block, Ctrl-Z starts the next",
       x127 + "\r" + kCtrlZText + "\nmore",
       {x127}},
      {"Ctrl-Z ends a 128-byte block", x127 + kCtrlZText + "more", {x127}},
  };
}

// Every rule, for every block size, both ways of reading.
class LineRulesTest : public ::testing::TestWithParam<std::tuple<std::size_t, Reading>> {
 protected:
  std::size_t block_size() const { return std::get<0>(GetParam()); }
  Reading reading() const { return std::get<1>(GetParam()); }

  testing::ScopedDirectory dir_;
  RecordingScreen screen_;
};

TEST_P(LineRulesTest, LinesAndWhatIsWrittenForThem) {
  for (const LineCase& c : line_cases()) {
    SCOPED_TRACE(c.what);
    const std::string in_name = dir_.file("in.txt");
    const std::string out_name = dir_.file("out.txt");
    testing::write_file(in_name, c.input);
    std::vector<std::string> lines;
    {
      InputStream input(in_name, block_size());
      OutputStream output(out_name, input.opened(), screen_);
      copy_lines(input, output, lines, reading());
      output.finish();
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(testing::read_file(out_name), as_written(c.lines));
  }
}

TEST_P(LineRulesTest, TheEndOfFileTestConsumesNothing) {
  const std::string name = dir_.file("in.txt");
  testing::write_file(name, "a\r\nb" + kCtrlZText);
  InputStream input(name, block_size());
  std::string line = "left over from before";
  EXPECT_FALSE(input.at_end());
  EXPECT_FALSE(input.at_end());
  if (reading() != Reading::kLineByLine) {
    EXPECT_EQ(input.read_whole_lines(), "a\r\n");
    // "b" ends at the Ctrl-Z: it is read_a_line's.
    EXPECT_EQ(input.read_whole_lines(), "");
  } else {
    input.read_a_line(line);
    EXPECT_EQ(line, "a");
  }
  EXPECT_FALSE(input.at_end());
  input.read_a_line(line);
  EXPECT_EQ(line, "b");
  EXPECT_TRUE(input.at_end());
  EXPECT_TRUE(input.at_end());
  // Past the end there is nothing to read: the program never asks, and a
  // caller that does is told so.
  EXPECT_EQ(failure_of([&] { input.read_a_line(line); }),
            report(error::kNothingToRead, Location::kReadInput));
}

TEST_P(LineRulesTest, TheLineLimitFailsAfterTheEarlierLinesAreWritten) {
  const std::string longest(kTextLimit, 'a');
  const std::string in_name = dir_.file("in.txt");
  const std::string out_name = dir_.file("out.txt");
  testing::write_file(in_name, "first\r\n" + longest + "\r\n" + std::string(kTextLimit + 1, 'b') +
                                   "\r\nnever reached\r\n");
  std::vector<std::string> lines;
  EXPECT_EQ(failure_of([&] {
              InputStream input(in_name, block_size());
              OutputStream output(out_name, input.opened(), screen_);
              copy_lines(input, output, lines, reading());
            }),
            report(error::kTextTooLong, Location::kLineLength));
  EXPECT_EQ(lines, (std::vector<std::string>{"first", longest}));
  EXPECT_EQ(testing::read_file(out_name), as_written(lines));
}

// Lines of every length around the limit, each line end, and a stretch cut
// at every place by the blocks: read in stretches, they must come out as
// read line by line.
TEST_P(LineRulesTest, StretchesHoldTheSameLinesAsReadingLineByLine) {
  std::mt19937 engine(static_cast<unsigned>(block_size()));
  std::string input;
  for (int i = 0; i < 60; ++i) {
    const std::size_t lengths[] = {0, 1, 79, 127, 128, kTextLimit - 1, kTextLimit};
    const std::size_t length = engine() % 3 == 0 ? lengths[engine() % 7] : engine() % 300;
    std::string line(length, 'a');
    for (char& c : line) c = "ab\n{ "[engine() % 5];
    const char* const line_ends[] = {"\r\n", "\r\n", "\r\n", "\r"};
    input += line + line_ends[engine() % 4];
  }
  input += "last, without a line end";
  testing::write_file(dir_.file("in.txt"), input);
  std::vector<std::string> expected;
  std::vector<std::string> lines;
  {
    InputStream input_stream(dir_.file("in.txt"), block_size());
    OutputStream output(dir_.file("expected.txt"), input_stream.opened(), screen_);
    copy_lines(input_stream, output, expected, Reading::kLineByLine);
  }
  {
    InputStream input_stream(dir_.file("in.txt"), block_size());
    OutputStream output(dir_.file("out.txt"), input_stream.opened(), screen_);
    copy_lines(input_stream, output, lines, reading());
    output.finish();
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(testing::read_file(dir_.file("out.txt")), as_written(expected));
}

std::string name_of_rules_test(const ::testing::TestParamInfo<LineRulesTest::ParamType>& info) {
  const char* const readings[] = {"LineByLine", "InStretches", "ByTurns"};
  return "Block" + std::to_string(std::get<0>(info.param)) +
         readings[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, LineRulesTest,
                         ::testing::Combine(::testing::ValuesIn(kBlockSizes),
                                            ::testing::Values(Reading::kLineByLine,
                                                              Reading::kInStretches,
                                                              Reading::kByTurns)),
                         name_of_rules_test);

TEST(InputStreamTest, AFileOfLineFeedsOnlyIsOneLineAndCanBeTooLong) {
  testing::ScopedDirectory dir;
  RecordingScreen screen;
  std::string lf_lines;
  while (lf_lines.size() <= kTextLimit) lf_lines += "a line ended the other way\n";
  testing::write_file(dir.file("in.txt"), lf_lines);
  EXPECT_EQ(failure_of([&] {
              InputStream input(dir.file("in.txt"));
              OutputStream output(dir.file("out.txt"), input.opened(), screen);
              std::vector<std::string> lines;
              copy_lines(input, output, lines);
            }),
            report(error::kTextTooLong, Location::kLineLength));
  EXPECT_EQ(testing::read_file(dir.file("out.txt")), "");
}

TEST(InputStreamTest, NothingIsReadAfterACtrlZOrTheEndOfTheData) {
  struct Case {
    const char* what;
    std::string input;
    std::size_t block_size;
    int reads;
  };
  const Case cases[] = {
      // The block that brings the Ctrl-Z is the last one read.
      {"Ctrl-Z in the second block", "ab" + kCtrlZText + std::string(1000, 'z'), 2, 2},
      {"Ctrl-Z as the first byte", kCtrlZText + std::string(1000, 'z'), 128, 1},
      {"Ctrl-Z after a CR at a block end", "ab\r" + kCtrlZText + "\n" + std::string(99, 'z'), 3, 2},
      // The end of the data is seen once, then believed.
      {"end of the data", "abc\r\n", 128, 2},
  };
  for (const Case& c : cases) {
    for (const Reading reading : {Reading::kLineByLine, Reading::kInStretches, Reading::kByTurns}) {
      SCOPED_TRACE(std::string(c.what) + ", " + name_of(reading));
      testing::ScopedDirectory dir;
      RecordingScreen screen;
      testing::write_file(dir.file("in.txt"), c.input);
      FaultyFileCalls calls;
      InputStream input(dir.file("in.txt"), c.block_size, calls);
      OutputStream output(dir.file("out.txt"), input.opened(), screen);
      std::vector<std::string> lines;
      copy_lines(input, output, lines, reading);
      EXPECT_TRUE(input.at_end());
      EXPECT_TRUE(input.at_end());
      if (reading != Reading::kLineByLine) {
        EXPECT_EQ(input.read_whole_lines(), "");
      }
      EXPECT_EQ(calls.reads, c.reads);
    }
  }
}

TEST(InputStreamTest, RefusalsWhenOpening) {
  testing::ScopedDirectory dir;
  testing::write_file(dir.file("in.txt"), "text\r\n");
  testing::write_file(dir.file("in1.txt"), "text\r\n");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("gone.txt", dir.file("dangling").c_str()), 0);
  struct Case {
    std::string name;
    int error_number;
  };
  const Case cases[] = {
      {"", error::kBadFileName},
      {dir.file("in*.txt"), error::kBadFileName},  // even though in1.txt matches
      {dir.file("in?.txt"), error::kBadFileName},
      {dir.file("missing.txt"), error::kFileNotFound},
      {dir.file("dangling"), error::kFileNotFound},
      {dir.file("nowhere/in.txt"), error::kMissingDirectory},
      {dir.file("in.txt/x"), error::kMissingDirectory},
      {dir.file("folder"), error::kAccessDenied},
      {"NULL:", error::kDeviceMisused},
      {"scrn:", error::kDeviceMisused},
      {"CONS:", error::kDeviceMisused},
      {"LPT1:", error::kDeviceMisused},
      {"lpt3:file", error::kDeviceMisused},
      {"COM1:", error::kNoSuchFacility},
      {"com4:", error::kNoSuchFacility},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] { InputStream input(c.name); }),
              report(c.error_number, Location::kOpenInput))
        << '"' << c.name << '"';
  }

  testing::ScopedWorkingDirectory here(dir.path());
  EXPECT_EQ(failure_of([] { InputStream input("missing.txt"); }),
            report(error::kFileNotFound, Location::kOpenInput));
  EXPECT_EQ(failure_of([] { InputStream input("nowhere/missing.txt"); }),
            report(error::kMissingDirectory, Location::kOpenInput));
  EXPECT_EQ(failure_of([] { InputStream input("in.txt"); }), "no failure");
}

TEST(InputStreamTest, NamesAreUsedAsTypedAndNotCut) {
  testing::ScopedDirectory dir;
  const std::string folder = dir.file(std::string(120, 'f'));
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string name = folder + "/Mixed Case " + std::string(200, 'n') + ".txt";
  ASSERT_GT(name.size(), 255u);
  testing::write_file(name, "found\r\n");
  InputStream input(name);
  std::string line;
  input.read_a_line(line);
  EXPECT_EQ(line, "found");
}

TEST(InputStreamTest, TheKeyboardOpensButHasNoLines) {
  InputStream input("kybd:");
  EXPECT_EQ(input.opened().descriptor, -1);
  EXPECT_EQ(failure_of([&] { input.at_end(); }),
            report(error::kDeviceMisused, Location::kReadInput));
  std::string line;
  EXPECT_EQ(failure_of([&] { input.read_a_line(line); }),
            report(error::kDeviceMisused, Location::kReadInput));
  EXPECT_EQ(failure_of([&] { input.read_whole_lines(); }),
            report(error::kDeviceMisused, Location::kReadInput));
}

// Fails the K-th read of a whole conversion for every K, as a disk with a bad
// sector anywhere in the file would: every time the report is "Error 72",
// and the output holds exactly the lines read before the failure.
TEST(InputStreamTest, AReadFailingAtAnyPointLeavesTheLinesReadSoFar) {
  testing::ScopedDirectory dir;
  RecordingScreen screen;
  const std::string in_name = dir.file("in.txt");
  const std::string out_name = dir.file("out.txt");
  const std::vector<std::string> all_lines = {
      "one", "", "three is longer than a block", std::string(40, 'f'), "five", "last"};
  std::string input_bytes = as_written(all_lines);
  input_bytes.resize(input_bytes.size() - 2);  // the last line without its line end
  testing::write_file(in_name, input_bytes);
  constexpr std::size_t kBlock = 16;

  FaultyFileCalls clean;
  {
    InputStream input(in_name, kBlock, clean);
    std::string line;
    while (!input.at_end()) input.read_a_line(line);
  }
  ASSERT_GT(clean.reads, 5);

  for (int k = 1; k <= clean.reads; ++k) {
    for (const Reading reading : {Reading::kLineByLine, Reading::kInStretches, Reading::kByTurns}) {
      SCOPED_TRACE("read " + std::to_string(k) + " fails, " + name_of(reading));
      ::unlink(out_name.c_str());
      FaultyFileCalls calls;
      calls.fail_read_at = k;
      std::vector<std::string> lines;
      EXPECT_EQ(failure_of([&] {
                  InputStream input(in_name, kBlock, calls);
                  OutputStream output(out_name, input.opened(), screen);
                  copy_lines(input, output, lines, reading);
                  output.finish();
                }),
                report(error::kDeviceFault, Location::kReadInput));
      if (k == 1) {
        // The first block is read when Infile is opened, before Outfile is.
        EXPECT_FALSE(testing::file_is_there(out_name));
        continue;
      }
      ASSERT_LT(lines.size(), all_lines.size());
      EXPECT_EQ(lines,
                std::vector<std::string>(all_lines.begin(), all_lines.begin() + lines.size()));
      EXPECT_EQ(testing::read_file(out_name), as_written(lines));
    }
  }
  EXPECT_EQ(testing::read_file(in_name), input_bytes);
}

/// Notes where each read puts its bytes.
class ReadPlaces : public FileCalls {
 public:
  std::vector<std::uintptr_t> places;

  std::ptrdiff_t read(int fd, void* buffer, std::size_t count) override {
    places.push_back(reinterpret_cast<std::uintptr_t>(buffer));
    return FileCalls::read(fd, buffer, count);
  }
};

// Whatever is left of a line when more is read, every read puts its bytes
// at the start of a page, and the lines handed out are the file's bytes.
TEST(InputStreamTest, EveryReadLandsAtTheStartOfAPage) {
  std::mt19937 engine(7);
  std::string document;
  while (document.size() < 300'000) {
    const std::size_t lengths[] = {0, 1, 4095, 4096, kTextLimit - 1, kTextLimit};
    const std::size_t length = engine() % 4 == 0 ? lengths[engine() % 6] : engine() % 200;
    document += std::string(length, "ab{\n"[engine() % 4]) + (engine() % 5 == 0 ? "\r" : "\r\n");
  }
  testing::ScopedDirectory dir;
  testing::write_file(dir.file("in.txt"), document);
  for (const std::size_t block_size : {std::size_t{3}, std::size_t{5000}, std::size_t{128 * 1024},
                                       InputStream::kDefaultBlockSize}) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size));
    ReadPlaces calls;
    std::string read;
    {
      InputStream input(dir.file("in.txt"), block_size, calls);
      while (!input.at_end()) read += input.read_lines().bytes;
    }
    EXPECT_TRUE(testing::same_bytes(read, document));
    ASSERT_GT(calls.places.size(), document.size() / block_size);
    for (const std::uintptr_t place : calls.places) ASSERT_EQ(place % 4096, 0U);
  }
}

/// `size` bytes that differ from their neighbours at every offset, with CRs,
/// LFs and Ctrl-Zs among them: what read_at hands out must not depend on them.
std::string bytes_by_offset(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

TEST(InputStreamTest, ReadAtHandsOutTheBytesAtAnOffsetAndFewerAtTheEnd) {
  testing::ScopedDirectory dir;
  const std::string content = "first\r\n" + bytes_by_offset(300000);
  testing::write_file(dir.file("in.txt"), content);
  struct Case {
    std::uint64_t offset;
    std::size_t count;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 10, 10},
      {3, 1, 1},
      {1000, 0, 0},
      {65000, 70000, 70000},  // across the reader's first block
      {content.size() - 5, 100, 5},
      {content.size(), 10, 0},
      {content.size() + 4096, 10, 0},
  };
  for (const std::size_t most_per_read : {std::size_t{0}, std::size_t{4093}}) {
    FaultyFileCalls calls;
    calls.most_bytes_per_read = most_per_read;
    InputStream input(dir.file("in.txt"), 128, calls);
    EXPECT_EQ(input.size_when_opened(), content.size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.count) + " bytes from " + std::to_string(c.offset) +
                   ", at most " + std::to_string(most_per_read) + " per read");
      std::string into(c.count, '#');
      ASSERT_EQ(input.read_at(c.offset, into.data(), c.count), c.expected);
      EXPECT_EQ(
          into.compare(0, c.expected, content, std::min(c.offset, content.size()), c.expected), 0);
    }
    // The line reader goes on from where it was, not from where read_at read.
    std::string line;
    input.read_a_line(line);
    EXPECT_EQ(line, "first");
  }
}

// A read of bytes to convert finds any change to the file since it was
// opened; a read of bytes only looked at for a line end (which are read
// again to be converted) finds only one that its own byte count shows.
TEST(InputStreamTest, ReadAtFindsAChangedFileAReadToLookAtOnlyOneOfAnotherSize) {
  const std::string content = bytes_by_offset(20000);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    bool seen_by_a_look;
  };
  const Case cases[] = {
      {"written again, the same size",
       [](const std::string& name) {
         const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
       },
       false},
      {"shortened", [](const std::string& name) { ASSERT_EQ(::truncate(name.c_str(), 15000), 0); },
       true},
      {"extended", [](const std::string& name) { ASSERT_EQ(::truncate(name.c_str(), 25000), 0); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedDirectory dir;
    const std::string name = dir.file("in.txt");
    testing::write_file(name, content);
    const InputStream input(name);
    c.change(name);
    // Across the end the file had when it was opened.
    std::string into(10000, '#');
    EXPECT_EQ(failure_of([&] { input.read_to_look_at(15000, into.data(), into.size()); }),
              c.seen_by_a_look ? report(error::kFileInUse, Location::kReadInput) : "no failure");
    EXPECT_EQ(failure_of([&] { input.read_at(15000, into.data(), into.size()); }),
              report(error::kFileInUse, Location::kReadInput));
  }
}

// A file the system makes as it is read shows a size of 0 (/proc) or of a
// page (/sys) whatever it holds: reading more or fewer bytes than that is
// no sign of a change, as long as size and time stay.
TEST(InputStreamTest, TheSystemsOwnFilesAreReadAsTheyCome) {
  for (const char* name : {"/proc/self/status", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    SCOPED_TRACE(name);
    if (::access(name, R_OK) != 0) continue;  // not every kernel has /sys/kernel/mm
    InputStream input(name);
    std::string line;
    int lines = 0;
    EXPECT_EQ(failure_of([&] {
                while (!input.at_end()) {
                  input.read_a_line(line);
                  ++lines;
                }
                input.make_sure_it_is_unchanged();
              }),
              "no failure");
    EXPECT_GT(lines, 0);
  }
}

// The cutting thread and the strippers of a parallel conversion read the
// same stream at once: no read may move another one's position.
TEST(InputStreamTest, ReadAtFromSeveralThreadsAtOnce) {
  testing::ScopedDirectory dir;
  const std::string content = bytes_by_offset(1 << 20);
  testing::write_file(dir.file("in.txt"), content);
  FaultyFileCalls calls;
  const InputStream input(dir.file("in.txt"), InputStream::kDefaultBlockSize, calls);
  constexpr int kThreads = 4;
  constexpr int kReadsEach = 500;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      std::string into(8192, '\0');
      for (int i = 0; i < kReadsEach; ++i) {
        const std::size_t offset = random() % (content.size() - into.size());
        const std::size_t count = 1 + random() % into.size();
        if (input.read_at(offset, into.data(), count) != count ||
            into.compare(0, count, content, offset, count) != 0) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(calls.preads, kThreads * kReadsEach);
}

TEST(InputStreamTest, ARefusedReadAtFailsAtTheReadOfInfile) {
  testing::ScopedDirectory dir;
  testing::write_file(dir.file("in.txt"), bytes_by_offset(10000));
  struct Case {
    int errno_value;
    int error_number;
  };
  const Case cases[] = {{EIO, error::kDeviceFault},
                        {EINVAL, error::kInvalidRequest},
                        {ENOMEM, error::kOutOfMemory},
                        {EOVERFLOW, error::kAccessDenied}};
  for (const Case& c : cases) {
    // The second pread is refused, after the first brought some of the bytes.
    FaultyFileCalls calls;
    calls.most_bytes_per_read = 1000;
    calls.fail_pread_at = 2;
    calls.pread_errno = c.errno_value;
    const InputStream input(dir.file("in.txt"), 128, calls);
    char into[5000];
    EXPECT_EQ(failure_of([&] { input.read_at(100, into, sizeof into); }),
              report(c.error_number, Location::kReadInput))
        << "errno " << c.errno_value;
  }
}

}  // namespace
}  // namespace decurly
