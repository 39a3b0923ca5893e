#include "files/output_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/input_stream.h"
#include "support/byte_comparison.h"
#include "support/faulty_file_calls.h"
#include "support/scoped_directory.h"
#include "support/stream_checks.h"

namespace decurly {
namespace {

// A directory with an input file open, as the program has it when it opens
// Outfile.
class OutputStreamTest : public ::testing::Test {
 protected:
  OutputStreamTest() {
    testing::write_file(in_name_, kInputText);
    input_ = std::make_unique<InputStream>(in_name_);
  }

  static constexpr const char* kInputText = "the input\r\nmust survive\r\n";
  testing::ScopedDirectory dir_;
  const std::string in_name_ = dir_.file("in.txt");
  const std::string out_name_ = dir_.file("out.txt");
  std::unique_ptr<InputStream> input_;
  RecordingScreen screen_;
};

const std::vector<std::string>& sample_lines() {
  static const std::vector<std::string> lines = {
      "abc",
      "",
      std::string("\0NUL\x80\xff bytes\n", 12),
      std::string(300, 'w'),
      "",
      std::string(kTextLimit, 'z'),
      "the end",
  };
  return lines;
}

// The conversion loop writes a line on its own or a stretch of whole lines
// made in the stream's room; a parallel conversion writes stretches made
// elsewhere.
enum class Writing { kLineByLine, kInStretches, kMadeElsewhere };

std::string name_of(Writing writing) {
  switch (writing) {
    case Writing::kLineByLine:
      return "line by line";
    case Writing::kInStretches:
      return "in stretches";
    case Writing::kMadeElsewhere:
      return "in stretches made elsewhere";
  }
  return "";
}

/// The sample, line by line or in stretches of one, two and three lines with
/// a line on its own between them.
void write_sample(OutputStream& output, Writing writing) {
  const std::vector<std::string>& lines = sample_lines();
  if (writing == Writing::kLineByLine) {
    for (const std::string& line : lines) output.write_a_line(line);
    return;
  }
  std::size_t next = 0;
  for (std::size_t count = 1; next < lines.size(); count = count % 3 + 1) {
    const std::size_t end = std::min(next + count, lines.size());
    const std::vector<std::string> stretch(lines.begin() + next, lines.begin() + end);
    if (writing == Writing::kMadeElsewhere) {
      output.write_lines(as_written(stretch));
    } else {
      write_as_stretch(output, stretch);
    }
    next = end;
    if (next < lines.size()) output.write_a_line(lines[next++]);
  }
}

constexpr Writing kWritings[] = {Writing::kLineByLine, Writing::kInStretches};
// Stretches made elsewhere go only to a file or standard output.
constexpr Writing kFileWritings[] = {Writing::kLineByLine, Writing::kInStretches,
                                     Writing::kMadeElsewhere};

TEST_F(OutputStreamTest, EachLineWithCrLfWhateverTheBufferSize) {
  for (const std::size_t buffer_size : {std::size_t{1}, std::size_t{2}, std::size_t{5},
                                        std::size_t{301}, OutputStream::kDefaultBufferSize}) {
    for (const Writing writing : kFileWritings) {
      SCOPED_TRACE("buffer of " + std::to_string(buffer_size) + ", " + name_of(writing));
      // An existing, longer Outfile is emptied, not overwritten in place.
      testing::write_file(out_name_, std::string(100000, '#'));
      {
        OutputStream output(out_name_, input_->opened(), screen_, real_file_calls(), buffer_size);
        write_sample(output, writing);
        output.finish();
      }
      EXPECT_EQ(testing::read_file(out_name_), as_written(sample_lines()));
    }
  }
}

// Every write but the last is of whole buffers, so that the file grows at
// offsets that are multiples of the buffer, however lines and stretches come.
TEST_F(OutputStreamTest, WritesAreOfWholeBuffers) {
  for (const std::size_t buffer_size : {std::size_t{4096}, OutputStream::kDefaultBufferSize}) {
    for (const Writing writing : kWritings) {
      FaultyFileCalls calls;
      {
        OutputStream output(out_name_, input_->opened(), screen_, calls, buffer_size);
        for (int i = 0; i < 20; ++i) write_sample(output, writing);
        output.finish();
      }
      ASSERT_GT(calls.write_sizes.size(), 2u);
      for (std::size_t i = 0; i + 1 < calls.write_sizes.size(); ++i) {
        EXPECT_EQ(calls.write_sizes[i] % buffer_size, 0u) << "write " << i + 1;
      }
      EXPECT_EQ(testing::read_file(out_name_).size(), 20 * as_written(sample_lines()).size());
    }
  }
}

TEST_F(OutputStreamTest, OutfileIsCreatedEmptyAtOnce) {
  OutputStream output(out_name_, input_->opened(), screen_);
  EXPECT_TRUE(testing::file_is_there(out_name_));
  EXPECT_EQ(testing::read_file(out_name_), "");
  output.finish();
  EXPECT_EQ(testing::read_file(out_name_), "");
}

TEST_F(OutputStreamTest, HeldLinesReachTheFileWhenTheRunEndsElsewhere) {
  // A failure elsewhere (here: a thrown report) unwinds past the stream
  // without finish(); what was converted must still be in the file.
  EXPECT_EQ(failure_of([&] {
              OutputStream output(out_name_, input_->opened(), screen_);
              output.write_a_line("converted");
              output.write_a_line("and held");
              fail(error::kDeviceFault, Location::kReadInput);
            }),
            report(error::kDeviceFault, Location::kReadInput));
  EXPECT_EQ(testing::read_file(out_name_), "converted\r\nand held\r\n");
}

TEST_F(OutputStreamTest, NoLineAfterFinish) {
  OutputStream output(out_name_, input_->opened(), screen_);
  output.write_a_line("last");
  output.finish();
  EXPECT_EQ(failure_of([&] { output.write_a_line("late"); }),
            report(error::kDeviceMisused, Location::kWriteOutput));
  EXPECT_EQ(failure_of([&] {
              write_as_stretch(output, {"late", "too"});
            }),
            report(error::kDeviceMisused, Location::kWriteOutput));
  EXPECT_EQ(testing::read_file(out_name_), "last\r\n");
}

TEST_F(OutputStreamTest, RefusalsWhenOpening) {
  ASSERT_EQ(::mkdir(dir_.file("folder").c_str(), 0755), 0);
  struct Case {
    std::string name;
    int error_number;
  };
  const Case cases[] = {
      {"", error::kBadFileName},
      {dir_.file("out*.txt"), error::kBadFileName},
      {dir_.file("out?.txt"), error::kBadFileName},
      {dir_.file("nowhere/out.txt"), error::kMissingDirectory},
      {in_name_ + "/out.txt", error::kMissingDirectory},
      {dir_.file("folder"), error::kAccessDenied},
      {dir_.file("folder/"), error::kAccessDenied},
      {"COM1:", error::kNoSuchFacility},
      {"com3:x", error::kNoSuchFacility},
      {"KYBD:", error::kDeviceMisused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] { OutputStream output(c.name, input_->opened(), screen_); }),
              report(c.error_number, Location::kOpenOutput))
        << '"' << c.name << '"';
  }
  EXPECT_EQ(testing::read_file(in_name_), kInputText);
}

TEST_F(OutputStreamTest, AFullDeviceFailsWithError61) {
  struct Case {
    std::size_t buffer_size;
    Location location;
  };
  // The lines fit in a large buffer, so the write comes with finish(); a
  // small buffer is written while the lines come.
  const Case cases[] = {{OutputStream::kDefaultBufferSize, Location::kFinishOutput},
                        {64, Location::kWriteOutput}};
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] {
                OutputStream output("/dev/full", input_->opened(), screen_, real_file_calls(),
                                    c.buffer_size);
                for (const std::string& line : sample_lines()) output.write_a_line(line);
                output.finish();
              }),
              report(error::kMediumFull, c.location));
  }
}

TEST_F(OutputStreamTest, AFileSizeLimitFailsWithError61AndKeepsTheWholeLinesThatFit) {
  constexpr rlim_t kLimit = 1000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In the child only: the limit and the ignored signal must not reach the
    // other tests. The error number comes back as the exit status.
    const rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    int status = 0;
    try {
      OutputStream output(out_name_, input_->opened(), screen_);
      for (int i = 0; i < 100; ++i) output.write_a_line("a line of twenty-nine bytes.");
      output.finish();
    } catch (const Failure& failure) {
      status = failure.location == Location::kFinishOutput ? failure.error_number : 255;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), error::kMediumFull);
  std::string full;
  for (int i = 0; i < 100; ++i) full += "a line of twenty-nine bytes.\r\n";
  EXPECT_EQ(testing::read_file(out_name_), testing::whole_lines_of(full, kLimit));
  ASSERT_NE(kLimit % 30, 0u) << "the limit must cut a line";
}

TEST_F(OutputStreamTest, NullDiscardsEverything) {
  testing::ScopedWorkingDirectory here(dir_.path());
  for (const Writing writing : kWritings) {
    OutputStream output("null:", input_->opened(), screen_);
    write_sample(output, writing);
    output.finish();
  }
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    entries.push_back(entry.path().filename());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"in.txt"});
  EXPECT_TRUE(screen_.lines.empty());
}

TEST_F(OutputStreamTest, ScreenShowsEachLine) {
  for (const Writing writing : kWritings) {
    screen_.lines.clear();
    {
      OutputStream output("SCRN:rest ignored", input_->opened(), screen_);
      write_sample(output, writing);
      output.finish();
    }
    EXPECT_EQ(screen_.lines, sample_lines());
  }
}

// Lines from a regular Infile never keep the user waiting, so the screen
// gets them many at a time; any other Infile's lines are shown as they come.
TEST_F(OutputStreamTest, ScreenHoldsTheLinesOfARegularInfileUntilManyHaveCome) {
  struct Screen final : RecordingScreen {
    void show_lines_at_the_end(std::string_view lines) override {
      ++at_the_end;
      show_lines(lines);
    }
    int at_the_end = 0;
  };
  const std::string line(99, 'x');  // 101 bytes with its line end
  const std::size_t lines_in_64_kib = 64 * 1024 / 101 + 1;
  {
    Screen screen;
    {
      OutputStream output("SCRN:", input_->opened(), screen);
      for (std::size_t i = 1; i < lines_in_64_kib; ++i) write_as_stretch(output, {line});
      EXPECT_TRUE(screen.lines.empty()) << "held";
      write_as_stretch(output, {line});
      EXPECT_EQ(screen.lines.size(), lines_in_64_kib) << "64 KiB have come";
      write_as_stretch(output, {"held", "too"});
      output.write_a_line("on its own");
      EXPECT_EQ(screen.lines.size(), lines_in_64_kib + 3) << "the lines held come first";
      write_as_stretch(output, {"held again"});
      output.finish();
      EXPECT_EQ(screen.lines.back(), "held again");
    }
    EXPECT_EQ(screen.at_the_end, 0);
  }
  {
    Screen screen;
    {
      OutputStream output("SCRN:", input_->opened(), screen);
      write_as_stretch(output, {"converted", "before a failure"});
    }
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"converted", "before a failure"}))
        << "every way out shows the lines held";
    EXPECT_EQ(screen.at_the_end, 1);
  }
  {
    InputStream device_input("/dev/null");
    Screen screen;
    OutputStream output("SCRN:", device_input.opened(), screen);
    write_as_stretch(output, {"shown", "at once"});
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"shown", "at once"}));
  }
}

TEST_F(OutputStreamTest, PrinterOpensAndFailsOnTheFirstLine) {
  OutputStream output("LPT2:", input_->opened(), screen_);
  EXPECT_EQ(failure_of([&] { output.write_a_line("to paper"); }),
            report(error::kNoSuchFacility, Location::kWriteOutput));
  EXPECT_EQ(failure_of([&] { write_as_stretch(output, {"to paper"}); }),
            report(error::kNoSuchFacility, Location::kWriteOutput));
}

// Points standard output at a file for one scope.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(const std::string& path) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StandardOutputTo() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST_F(OutputStreamTest, ConsoleIsStandardOutputAndStaysOpen) {
  const std::string captured = dir_.file("stdout.txt");
  bool still_open = false;
  {
    StandardOutputTo redirect(captured);
    {
      OutputStream output("cons:", input_->opened(), screen_);
      for (const std::string& line : sample_lines()) output.write_a_line(line);
      output.finish();
    }
    still_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
  }
  EXPECT_TRUE(still_open);
  EXPECT_EQ(testing::read_file(captured), as_written(sample_lines()));
}

TEST_F(OutputStreamTest, InfileIsNeverOutfile) {
  ASSERT_EQ(::mkdir(dir_.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::link(in_name_.c_str(), dir_.file("hard link").c_str()), 0);
  ASSERT_EQ(::symlink("in.txt", dir_.file("symlink").c_str()), 0);
  ASSERT_EQ(::symlink("../in.txt", dir_.file("folder/up").c_str()), 0);
  const std::string names[] = {in_name_, dir_.file("hard link"), dir_.file("symlink"),
                               dir_.file("folder/up"), dir_.path() + "/folder/../in.txt"};
  for (const std::string& name : names) {
    EXPECT_EQ(failure_of([&] { OutputStream output(name, input_->opened(), screen_); }),
              report(error::kFileInUse, Location::kSameFile))
        << name;
    EXPECT_EQ(testing::read_file(in_name_), kInputText) << name;
  }
  // Standard output appending to Infile would feed the run its own output.
  {
    StandardOutputTo redirect(in_name_);
    EXPECT_EQ(failure_of([&] { OutputStream output("CONS:", input_->opened(), screen_); }),
              report(error::kFileInUse, Location::kSameFile));
  }
  EXPECT_EQ(testing::read_file(in_name_), kInputText);

  // A copy with the same bytes is another file.
  testing::write_file(out_name_, kInputText);
  EXPECT_EQ(failure_of([&] { OutputStream output(out_name_, input_->opened(), screen_); }),
            "no failure");
}

// Converts the sample through a stand-in for the system; returns the report.
std::string convert_sample(const std::string& out_name, const InputStream& input,
                           ScreenLines& screen, FileCalls& calls, std::size_t buffer_size,
                           Writing writing = Writing::kLineByLine) {
  return failure_of([&] {
    OutputStream output(out_name, input.opened(), screen, calls, buffer_size);
    write_sample(output, writing);
    output.finish();
  });
}

TEST_F(OutputStreamTest, InterruptedAndPartialWritesLoseNothing) {
  FaultyFileCalls calls;
  calls.interrupt_every_call = true;
  calls.most_bytes_per_write = 7;
  EXPECT_EQ(convert_sample(out_name_, *input_, screen_, calls, 64), "no failure");
  EXPECT_GT(calls.interruptions, 10);
  EXPECT_EQ(testing::read_file(out_name_), as_written(sample_lines()));
}

// Fails the K-th write of the whole output for every K, with each kind of
// refusal: the report names it, and the file ends exactly where the system
// stopped taking bytes: nothing is lost in front, nothing added behind.
TEST_F(OutputStreamTest, AWriteFailingAtAnyPointLeavesACorrectPrefix) {
  for (const Writing writing : kFileWritings) {
    SCOPED_TRACE(name_of(writing));
    constexpr std::size_t kBuffer = 256;
    constexpr std::size_t kMostPerWrite = 1000;
    FaultyFileCalls clean;
    clean.most_bytes_per_write = kMostPerWrite;
    ASSERT_EQ(convert_sample(out_name_, *input_, screen_, clean, kBuffer, writing), "no failure");
    const std::string full = testing::read_file(out_name_);
    ASSERT_EQ(full, as_written(sample_lines()));
    ASSERT_GT(clean.writes, 10);

    struct Refusal {
      int errno_value;  // 0: the write stores nothing
      int error_number;
    };
    const Refusal refusals[] = {{ENOSPC, error::kMediumFull},
                                {0, error::kMediumFull},
                                {EDQUOT, error::kMediumFull},
                                {EIO, error::kDeviceFault}};
    for (const Refusal& refusal : refusals) {
      for (int k = 1; k <= clean.writes; ++k) {
        SCOPED_TRACE("errno " + std::to_string(refusal.errno_value) + " at write " +
                     std::to_string(k));
        FaultyFileCalls calls;
        calls.most_bytes_per_write = kMostPerWrite;
        calls.fail_write_at = k;
        calls.write_errno = refusal.errno_value;
        const Location location =
            k == clean.writes ? Location::kFinishOutput : Location::kWriteOutput;
        EXPECT_EQ(convert_sample(out_name_, *input_, screen_, calls, kBuffer, writing),
                  report(refusal.error_number, location));
        EXPECT_EQ(calls.writes, k);  // nothing written after the refusal
        // Cut back to its whole lines: a line the refusal cut is gone.
        EXPECT_EQ(testing::read_file(out_name_), testing::whole_lines_of(full, calls.bytes_stored));
      }
    }
    EXPECT_EQ(testing::read_file(in_name_), kInputText);
  }
}

// A line cut by a refused write is cut off again; if that is refused too,
// the report stays the write's and the file keeps what the system took.
TEST_F(OutputStreamTest, ALineCutByAFailedWriteIsCutOffUnlessTheSystemRefuses) {
  for (const int truncate_errno : {0, EIO}) {
    SCOPED_TRACE("truncate errno " + std::to_string(truncate_errno));
    FaultyFileCalls calls;
    calls.most_bytes_per_write = 45;  // the second write stops inside a line
    calls.fail_write_at = 2;
    calls.truncate_errno = truncate_errno;
    EXPECT_EQ(failure_of([&] {
                OutputStream output(out_name_, input_->opened(), screen_, calls, 64);
                for (int i = 0; i < 10; ++i) output.write_a_line("a line of twenty-nine bytes.");
              }),
              report(error::kMediumFull, Location::kWriteOutput));
    EXPECT_EQ(calls.truncates, 1);
    const std::string two_lines =
        "a line of twenty-nine bytes.\r\na line of twenty-nine bytes.\r\n";
    const std::string took = two_lines.substr(0, 45);
    EXPECT_EQ(testing::read_file(out_name_), truncate_errno == 0 ? two_lines.substr(0, 30) : took);
  }
}

TEST_F(OutputStreamTest, ARefusalAtTheCloseIsReported) {
  struct Case {
    int close_errno;
    std::string report;
  };
  // Some file systems (NFS, quotas) report a failed write only at the close.
  // An interrupted close has released the file all the same.
  const Case cases[] = {{EIO, report(error::kDeviceFault, Location::kFinishOutput)},
                        {EDQUOT, report(error::kMediumFull, Location::kFinishOutput)},
                        {EINTR, "no failure"}};
  for (const Case& c : cases) {
    FaultyFileCalls calls;
    calls.close_errno = c.close_errno;
    EXPECT_EQ(convert_sample(out_name_, *input_, screen_, calls, OutputStream::kDefaultBufferSize),
              c.report);
    EXPECT_EQ(testing::read_file(out_name_), as_written(sample_lines()));
  }
}

TEST_F(OutputStreamTest, NothingIsWrittenAfterARefusedWrite) {
  FaultyFileCalls calls;
  calls.fail_write_at = 1;
  OutputStream output(out_name_, input_->opened(), screen_, calls, 8);
  output.write_a_line("held");
  EXPECT_EQ(failure_of([&] { output.write_a_line("writes out the buffer"); }),
            report(error::kMediumFull, Location::kWriteOutput));
  // A caller that goes on anyway gets the same report; a later line must not
  // land in the file behind the lost ones.
  EXPECT_EQ(failure_of([&] { output.write_a_line("later"); }),
            report(error::kMediumFull, Location::kWriteOutput));
  EXPECT_EQ(failure_of([&] {
              write_as_stretch(output, {"later", "still"});
            }),
            report(error::kMediumFull, Location::kWriteOutput));
  EXPECT_EQ(failure_of([&] { output.finish(); }),
            report(error::kMediumFull, Location::kFinishOutput));
  EXPECT_EQ(calls.writes, 1);
  EXPECT_EQ(testing::read_file(out_name_), "");
}

/// Lines whose stretch, each with its CR LF, is `size` bytes (at least 2):
/// lines of 0 to 98 bytes, the last one filling up to the size.
std::vector<std::string> lines_of_stretch_size(std::size_t size, char letter) {
  std::vector<std::string> lines;
  std::size_t left = size;
  for (std::size_t k = 0; left > 0; ++k) {
    const std::size_t length = left - 2 <= 98 ? left - 2 : k * 37 % 97;
    lines.emplace_back(length, static_cast<char>(letter + k % 3));
    left -= length + 2;
  }
  return lines;
}

// write_lines against write_a_line: lines held before, then a stretch made
// elsewhere, a line, another stretch. Stretches smaller and larger than the
// buffer, stretches a page and a byte around a page, lines held that leave
// the last page held all but full, and more than a page held in a buffer
// that is no multiple of a page. Every write starts at a multiple of the
// buffer, however much was held.
TEST_F(OutputStreamTest, StretchesMadeElsewhereAreWrittenAsTheirLinesOneByOne) {
  const std::size_t buffer_sizes[] = {1, 3, 100, 5000, OutputStream::kDefaultBufferSize};
  const std::size_t stretch_sizes[] = {2, 50, 600, 4095, 4096, 4097, 70000, 300000};
  const std::vector<std::string> held_before[] = {
      {}, {"h"}, {std::string(4092, 'h')}, {std::string(4498, 'h')}};
  for (const std::size_t buffer_size : buffer_sizes) {
    for (const std::size_t stretch_size : stretch_sizes) {
      for (const std::vector<std::string>& held : held_before) {
        SCOPED_TRACE("buffer of " + std::to_string(buffer_size) + ", stretches of " +
                     std::to_string(stretch_size) + ", " + std::to_string(as_written(held).size()) +
                     " bytes held before");
        const std::vector<std::string> first = lines_of_stretch_size(stretch_size, 'a');
        const std::vector<std::string> second = lines_of_stretch_size(stretch_size, 'A');
        FaultyFileCalls calls;
        ASSERT_EQ(failure_of([&] {
                    OutputStream output(out_name_, input_->opened(), screen_, calls, buffer_size);
                    for (const std::string& line : held) output.write_a_line(line);
                    output.write_lines(as_written(first));
                    output.write_a_line("between");
                    output.write_lines(as_written(second));
                    output.finish();
                  }),
                  "no failure");
        const std::string expected =
            as_written(held) + as_written(first) + as_written({"between"}) + as_written(second);
        ASSERT_TRUE(testing::read_file(out_name_) == expected)
            << testing::read_file(out_name_).size() << " bytes where " << expected.size()
            << " were expected";
        // Outfile grows by whole buffers: each write starts at a multiple of
        // the buffer size in the file.
        std::size_t offset = 0;
        for (std::size_t i = 0; i < calls.write_sizes.size(); ++i) {
          EXPECT_EQ(offset % buffer_size, 0u)
              << "write " << i + 1 << " of " << calls.write_sizes.size();
          offset += calls.write_sizes[i];
        }
      }
    }
  }
}

// A stretch with no bytes, whose data may be no pointer at all, adds
// nothing; a buffer of six is full with the line held before it.
TEST_F(OutputStreamTest, AnEmptyStretchAddsNothing) {
  for (const std::size_t buffer_size : {std::size_t{6}, OutputStream::kDefaultBufferSize}) {
    SCOPED_TRACE("buffer of " + std::to_string(buffer_size));
    EXPECT_EQ(failure_of([&] {
                OutputStream output(out_name_, input_->opened(), screen_, real_file_calls(),
                                    buffer_size);
                output.write_a_line("held");
                output.write_lines(std::string_view());
                output.write_a_line("after");
                output.finish();
              }),
              "no failure");
    EXPECT_EQ(testing::read_file(out_name_), "held\r\nafter\r\n");
  }
}

// A file of unchanged lines, 40 bytes each, to be copied from.
class CopyLinesTest : public OutputStreamTest {
 protected:
  CopyLinesTest() {
    for (int k = 0; k < 8000; ++k) {
      char line[48];
      std::snprintf(line, sizeof line, "line %05d needs no change at all ....\r\n", k);
      plain_ += line;
    }
    testing::write_file(plain_name_, plain_);
    plain_input_ = std::make_unique<InputStream>(plain_name_);
  }

  /// Held lines, two stretches copied with a line between them, and the
  /// last lines of the file.
  std::string copy_the_pieces(FileCalls& calls, std::size_t buffer_size,
                              const std::string& name = "") {
    return failure_of([&] {
      OutputStream output(name.empty() ? out_name_ : name, plain_input_->opened(), screen_, calls,
                          buffer_size);
      output.write_a_line("held before");
      output.copy_lines(0, 120000);
      output.write_a_line("between");
      output.copy_lines(200000, 100000);
      output.copy_lines(plain_.size() - 400, 400);
      output_copies_after_the_pieces_ = output.copies_inside_the_system();
      output.finish();
    });
  }

  std::string pieces() const {
    return "held before\r\n" + plain_.substr(0, 120000) + "between\r\n" +
           plain_.substr(200000, 100000) + plain_.substr(plain_.size() - 400);
  }
  static constexpr std::size_t kCopied = 120000 + 100000 + 400;

  const std::string plain_name_ = dir_.file("plain.txt");
  bool output_copies_after_the_pieces_ = true;
  std::string plain_;
  std::unique_ptr<InputStream> plain_input_;
};

TEST_F(CopyLinesTest, CopiedLinesAreTheBytesOfInfileHoweverTheSystemCopies) {
  struct Case {
    const char* what;
    std::size_t buffer_size;
    int fail_copy_at;
    int copy_errno;
    std::size_t most_per_copy;
    bool interrupted;
    std::size_t bytes_copied;  ///< by the system
    int copies;                ///< calls of copy_file_range that reached the system or failed
  };
  const Case cases[] = {
      {"copied by the system", OutputStream::kDefaultBufferSize, 0, 0, 0, false, kCopied, -1},
      {"in short, interrupted copies", 100, 0, 0, 7000, true, kCopied, -1},
      // Refusals that mean "not between these files": read and written from then on.
      {"EXDEV at once", OutputStream::kDefaultBufferSize, 1, EXDEV, 0, false, 0, 1},
      {"EXDEV after two copies", 100, 3, EXDEV, 7000, false, 14000, 3},
      {"EINVAL", 100, 1, EINVAL, 0, false, 0, 1},
      {"ENOSYS", 3, 1, ENOSYS, 0, false, 0, 1},
      {"EOPNOTSUPP", OutputStream::kDefaultBufferSize, 1, EOPNOTSUPP, 0, false, 0, 1},
      {"EBADF", 5000, 1, EBADF, 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFileCalls calls;
    calls.fail_copy_at = c.fail_copy_at;
    calls.copy_errno = c.copy_errno;
    calls.most_bytes_per_copy = c.most_per_copy;
    calls.interrupt_every_call = c.interrupted;
    EXPECT_EQ(copy_the_pieces(calls, c.buffer_size), "no failure");
    EXPECT_TRUE(testing::read_file(out_name_) == pieces());
    // Outfile grows by whole pages: of each of the three pieces, what fills
    // the page held before it and the part page at its end go through the
    // buffer, the rest is copied by the system.
    const std::size_t page = c.buffer_size % 4096 == 0 ? 4096 : c.buffer_size;
    EXPECT_LE(calls.bytes_copied, c.bytes_copied);
    EXPECT_GE(calls.bytes_copied + 3 * 2 * page, c.bytes_copied);
    if (c.copies >= 0) {
      EXPECT_EQ(calls.copies, c.copies);
    }
    EXPECT_EQ(output_copies_after_the_pieces_, c.copies < 0)
        << "after a refusal that means \"not between these files\", never again";
  }
  EXPECT_EQ(testing::read_file(plain_name_), plain_);
}

// Any other refusal fails, its error number at 230 for a full medium or a
// file-size limit, else at 120, Infile's side; nothing is written after it
// and the file holds the whole lines copied before it.
TEST_F(CopyLinesTest, ARefusedCopyFailsAndLeavesTheWholeLinesBeforeIt) {
  struct Case {
    int copy_errno;
    int error_number;
    Location location;
  };
  const Case cases[] = {{ENOSPC, error::kMediumFull, Location::kWriteOutput},
                        {EDQUOT, error::kMediumFull, Location::kWriteOutput},
                        {EFBIG, error::kMediumFull, Location::kWriteOutput},
                        {EIO, error::kDeviceFault, Location::kReadInput}};
  for (const Case& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.copy_errno));
    FaultyFileCalls calls;
    calls.fail_copy_at = 3;
    calls.copy_errno = c.copy_errno;
    calls.most_bytes_per_copy = 1000;
    {
      OutputStream output(out_name_, plain_input_->opened(), screen_, calls);
      output.write_a_line("held before");
      EXPECT_EQ(failure_of([&] { output.copy_lines(40, 120000); }),
                report(c.error_number, c.location));
      EXPECT_EQ(failure_of([&] { output.write_a_line("later"); }),
                report(c.error_number, Location::kWriteOutput));
      EXPECT_EQ(failure_of([&] { output.copy_lines(0, 40); }),
                report(c.error_number, Location::kWriteOutput));
      EXPECT_EQ(failure_of([&] { output.finish(); }),
                report(c.error_number, Location::kFinishOutput));
    }
    // The held line was made up to a page with the first of the lines and
    // two copies of 1000 bytes followed; the line the refusal cut is gone.
    const std::string held = "held before\r\n";
    const std::size_t page_fill = 4096 - held.size();
    EXPECT_EQ(calls.copies, 3);
    const std::string written = held + plain_.substr(40, page_fill + 2000);
    ASSERT_NE(written.size() % 40, held.size() % 40) << "the refusal must cut a line";
    EXPECT_EQ(testing::read_file(out_name_), testing::whole_lines_of(written, written.size()));
  }
}

// Lines that were scanned but are no longer all there, or not as they
// were, fail as a changed Infile (70 at 120), whether the system copies
// them or they are read: nothing of them stays, and nothing after them.
TEST_F(CopyLinesTest, LinesThatInfileNoLongerHoldsFailAsAChangedInfile) {
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::size_t count;
    bool rewrite;      ///< Infile is rewritten in place, same size, before the copy
    int fail_copy_at;  ///< the system cannot copy: the lines are read
  };
  const Case cases[] = {
      {"copied, past the end", 200000, 200000, false, 0},
      {"read, past the end", 200000, 200000, false, 1},
      {"copied, a small stretch past the end", plain_.size() - 400, 4000, false, 0},
      {"copied, rewritten", 0, 120000, true, 0},
      {"read, rewritten", 0, 120000, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(plain_name_, plain_);
    plain_input_ = std::make_unique<InputStream>(plain_name_);
    FaultyFileCalls calls;
    calls.fail_copy_at = c.fail_copy_at;
    calls.copy_errno = EXDEV;
    {
      OutputStream output(out_name_, plain_input_->opened(), screen_, calls);
      output.write_a_line("held before");
      if (c.rewrite) {
        // A new time, so that the change shows however coarse the clock.
        std::string rewritten = plain_;
        for (std::size_t at = 0; at < rewritten.size(); at += 40) rewritten[at] = '{';
        testing::write_file(plain_name_, rewritten);
        const timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plain_name_.c_str(), later, 0), 0);
      }
      EXPECT_EQ(failure_of([&] { output.copy_lines(c.offset, c.count); }),
                report(error::kFileInUse, Location::kReadInput));
      EXPECT_EQ(failure_of([&] { output.write_a_line("later"); }),
                report(error::kFileInUse, Location::kWriteOutput));
    }
    // Lines read or copied before the shortfall were in the file as it was
    // opened; a rewritten file gives none.
    const std::string held = "held before\r\n";
    const std::string written = testing::read_file(out_name_);
    if (c.rewrite) {
      EXPECT_EQ(written, held);
    } else {
      const std::string all = held + plain_.substr(c.offset);
      EXPECT_TRUE(written == testing::whole_lines_of(all, written.size()))
          << written.size() << " bytes";
    }
  }
}

/// Standard output into a pipe for one scope, and what came through it.
class StandardOutputToAPipe {
 public:
  StandardOutputToAPipe() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    reader_ = std::thread([this, from = ends[0]] {
      char block[65536];
      for (ssize_t got; (got = ::read(from, block, sizeof block)) > 0;) came_.append(block, got);
      ::close(from);
    });
  }
  ~StandardOutputToAPipe() { restore(); }

  /// Everything written; standard output is back where it was.
  const std::string& came_through() {
    restore();
    return came_;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);  // the last write end closes: the reader ends
    ::close(saved_);
    saved_ = -1;
    reader_.join();
  }

  int saved_ = -1;
  std::thread reader_;
  std::string came_;
};

// Copies leave Outfile at any page multiple, and lines held behind a copy
// can cross the next multiple of the buffer (a buffer of three pages; and
// one of 64 KiB where, were they not written out first, filling up to the
// multiple after them would run past the end of the buffer): a large
// stretch written after them brings Outfile back to a multiple within two
// writes, and every write after that starts at one.
TEST_F(CopyLinesTest, AStretchWrittenAfterACopyGrowsOutfileByWholeBuffersAgain) {
  struct Case {
    std::size_t buffer_size;
    std::size_t copied;   ///< bytes of Infile copied from its start
    std::size_t between;  ///< bytes of lines written after the copy
  };
  const Case cases[] = {{100, 120000, 6000},
                        {5000, 120000, 6000},
                        {3 * 4096, 120000, 6000},
                        {OutputStream::kDefaultBufferSize, 120000, 6000},
                        {OutputStream::kDefaultBufferSize, 4083 + 65536 + 1000, 62000}};
  const std::vector<std::string> stretch = lines_of_stretch_size(300000, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE("buffer of " + std::to_string(c.buffer_size) + ", " + std::to_string(c.copied) +
                 " bytes copied, " + std::to_string(c.between) + " after them");
    const std::vector<std::string> between = lines_of_stretch_size(c.between, 'b');
    FaultyFileCalls calls;
    std::uintmax_t offset = 0;
    std::size_t writes_before = 0;
    ASSERT_EQ(failure_of([&] {
                OutputStream output(out_name_, plain_input_->opened(), screen_, calls,
                                    c.buffer_size);
                output.write_a_line("held before");
                output.copy_lines(0, c.copied);
                for (const std::string& line : between) output.write_a_line(line);
                offset = std::filesystem::file_size(out_name_);
                writes_before = calls.write_sizes.size();
                output.write_lines(as_written(stretch));
                output.write_a_line("after");
                output.finish();
              }),
              "no failure");
    ASSERT_GT(calls.bytes_copied, 0u);
    EXPECT_TRUE(testing::read_file(out_name_) == "held before\r\n" + plain_.substr(0, c.copied) +
                                                     as_written(between) + as_written(stretch) +
                                                     as_written({"after"}));
    std::size_t at_a_multiple_after = 0;  // writes of the stretch until Outfile is at a multiple
    for (std::size_t i = writes_before; i < calls.write_sizes.size(); ++i) {
      if (at_a_multiple_after > 0) {
        EXPECT_EQ(offset % c.buffer_size, 0u)
            << "write " << i + 1 << " of " << calls.write_sizes.size();
      }
      offset += calls.write_sizes[i];
      if (at_a_multiple_after == 0 && offset % c.buffer_size == 0) {
        at_a_multiple_after = i + 1 - writes_before;
      }
    }
    EXPECT_GE(at_a_multiple_after, 1u);
    EXPECT_LE(at_a_multiple_after, 2u);
  }
}

// Standard output can be a pipe, or a file opened for appending: the system
// copies into neither, and the lines are read and written instead. A pipe
// is known not to be a file at the open, so no copy is even tried; the
// appending file is found out at the first copy.
TEST_F(CopyLinesTest, StandardOutputThatTheSystemCannotCopyIntoGetsTheLinesAllTheSame) {
  {
    FaultyFileCalls calls;
    StandardOutputToAPipe pipe;
    const std::string report = copy_the_pieces(calls, OutputStream::kDefaultBufferSize, "CONS:");
    const std::string came = pipe.came_through();
    EXPECT_EQ(report, "no failure");
    EXPECT_TRUE(came == pieces()) << came.size() << " bytes where " << pieces().size()
                                  << " were expected";
    EXPECT_EQ(calls.bytes_copied, 0u);
    EXPECT_EQ(calls.copies, 0) << "a pipe is not a file to copy into";
    EXPECT_FALSE(output_copies_after_the_pieces_);
  }
  {
    const std::string appended = dir_.file("appended.txt");
    testing::write_file(appended, "there before\r\n");
    FaultyFileCalls calls;
    std::string report;
    {
      StandardOutputTo redirect(appended);
      report = copy_the_pieces(calls, 100, "cons:");
    }
    EXPECT_EQ(report, "no failure");
    EXPECT_TRUE(testing::read_file(appended) == "there before\r\n" + pieces());
    EXPECT_EQ(calls.bytes_copied, 0u);
    EXPECT_EQ(calls.copies, 1) << "tried once, then never again";
    EXPECT_FALSE(output_copies_after_the_pieces_);
  }
}

}  // namespace
}  // namespace decurly
