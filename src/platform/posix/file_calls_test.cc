#include "platform/file_calls.h"

#include <fcntl.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/faulty_file_calls.h"
#include "support/scoped_directory.h"
#include "support/watched_signals.h"

namespace decurly {
namespace {

class FileCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  testing::ScopedDirectory dir_;
  int fd_ = -1;
  FaultyFileCalls calls_;
  const std::string text_ = "0123456789abcdefghij";
};

TEST_F(FileCallsTest, WriteAllKeepsGoingAfterPartialAndInterruptedWrites) {
  calls_.most_bytes_per_write = 3;
  calls_.interrupt_every_call = true;
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_TRUE(outcome.complete());
  EXPECT_EQ(outcome.stored, text_.size());
  EXPECT_EQ(calls_.writes, 7);  // 20 bytes, 3 at a time
  EXPECT_EQ(calls_.interruptions, 7);
  EXPECT_EQ(testing::read_file(dir_.file("out")), text_);
}

TEST_F(FileCallsTest, WriteAllStopsAtARefusalWithWhatWasStored) {
  calls_.most_bytes_per_write = 8;
  calls_.fail_write_at = 2;
  calls_.write_errno = EIO;
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_FALSE(outcome.complete());
  EXPECT_EQ(outcome.errno_value, EIO);
  EXPECT_FALSE(outcome.stored_nothing);
  EXPECT_EQ(outcome.stored, 8u);
  EXPECT_EQ(testing::read_file(dir_.file("out")), text_.substr(0, 8));
}

TEST_F(FileCallsTest, AWriteThatStoresNothingEndsTheLoop) {
  calls_.fail_write_at = 1;
  calls_.write_errno = 0;  // the write returns 0
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_FALSE(outcome.complete());
  EXPECT_TRUE(outcome.stored_nothing);
  EXPECT_EQ(outcome.stored, 0u);
  EXPECT_EQ(calls_.writes, 1);
}

TEST_F(FileCallsTest, ReadAndOpenAreTriedAgainWhenInterrupted) {
  testing::write_file(dir_.file("in"), text_);
  calls_.interrupt_every_call = true;
  const int fd = open_retrying(calls_, dir_.file("in").c_str(), OpenFor::kReading);
  ASSERT_GE(fd, 0);
  char buffer[64];
  EXPECT_EQ(read_retrying(calls_, fd, buffer, sizeof buffer),
            static_cast<std::ptrdiff_t>(text_.size()));
  EXPECT_EQ(read_retrying(calls_, fd, buffer, sizeof buffer), 0);
  EXPECT_EQ(calls_.interruptions, 3);
  ::close(fd);

  calls_.fail_read_at = calls_.reads + 1;
  calls_.read_errno = EIO;
  EXPECT_EQ(read_retrying(calls_, fd_, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
}

// Reads the pieces of a file at an offset: short and interrupted reads are
// stitched together, and the end of the file comes as fewer bytes.
TEST_F(FileCallsTest, PreadFullyStitchesShortAndInterruptedReadsUpToTheEnd) {
  testing::write_file(dir_.file("in"), text_);
  const int fd = ::open(dir_.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::size_t count;
    std::size_t most_per_read;  // 0: as much as the system gives
    bool interrupted;
    std::string expected;
  };
  const Case cases[] = {
      {"the whole file in one read", 0, 20, 0, false, text_},
      {"the whole file three bytes at a time", 0, 20, 3, true, text_},
      {"from the middle", 5, 10, 4, true, "56789abcde"},
      {"the end comes first", 15, 64, 2, false, "fghij"},
      {"the last byte", 19, 1, 1, true, "j"},
      {"at the end", 20, 8, 0, false, ""},
      {"past the end", 25, 8, 3, true, ""},
      {"nothing asked for", 7, 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFileCalls calls;
    calls.most_bytes_per_read = c.most_per_read;
    calls.interrupt_every_call = c.interrupted;
    std::string buffer(c.count + 8, '#');
    ASSERT_EQ(pread_fully(calls, fd, buffer.data(), c.count, c.offset),
              static_cast<std::ptrdiff_t>(c.expected.size()));
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(buffer.substr(c.expected.size()), std::string(buffer.size() - c.expected.size(), '#'))
        << "written past the bytes read";
    if (c.interrupted && c.count > 0) {
      EXPECT_GT(calls.interruptions, 0);
    }
  }
  // The file position is left alone: a read after them starts at the front.
  char first = 0;
  EXPECT_EQ(::read(fd, &first, 1), 1);
  EXPECT_EQ(first, '0');
  ::close(fd);
}

TEST_F(FileCallsTest, PreadFullyGivesUpAtARefusalEvenAfterSomeBytes) {
  testing::write_file(dir_.file("in"), text_);
  const int fd = ::open(dir_.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (const int refused : {1, 2}) {
    SCOPED_TRACE("pread " + std::to_string(refused) + " refused");
    FaultyFileCalls calls;
    calls.most_bytes_per_read = 8;
    calls.fail_pread_at = refused;
    calls.pread_errno = EIO;
    char buffer[32];
    errno = 0;
    EXPECT_EQ(pread_fully(calls, fd, buffer, text_.size(), 0), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(calls.preads, refused);  // a refusal is not tried again
  }
  ::close(fd);
}

// A call that a signal interrupted while a break or stop request is
// pending waited where it could have waited for ever: the helpers give up
// with EINTR instead of trying again, and so does a write the signal cut
// short.
TEST_F(FileCallsTest, AnInterruptionWhileARequestIsPendingIsGivenUp) {
  const testing::WatchedSignals watched;
  note_break_request();
  // The stand-in interrupts a call once and lets the one after through: a
  // fresh stand-in for each helper, so each starts with an interruption.
  {
    FaultyFileCalls calls;
    calls.interrupt_every_call = true;
    char byte = 0;
    EXPECT_EQ(read_retrying(calls, fd_, &byte, 1), -1);
    EXPECT_EQ(errno, EINTR);
  }
  {
    FaultyFileCalls calls;
    calls.interrupt_every_call = true;
    EXPECT_EQ(open_retrying(calls, dir_.file("out").c_str(), OpenFor::kReading), -1);
    EXPECT_EQ(errno, EINTR);
  }
  {
    FaultyFileCalls calls;
    calls.interrupt_every_call = true;
    const WriteOutcome outcome = write_all(calls, fd_, text_.data(), text_.size());
    EXPECT_EQ(outcome.errno_value, EINTR);
    EXPECT_EQ(outcome.stored, 0u);
  }
  calls_.most_bytes_per_write = 3;
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_EQ(outcome.errno_value, EINTR) << "a write cut short";
  EXPECT_EQ(outcome.stored, 3u);
}

// Once a break or stop request is pending, a pipe that has no room gives
// EINTR at once instead of waiting for its reader (a Ctrl+C that came
// between two writes ends the wait the next one would begin); a pipe with
// room takes a piece at once; a regular file is written whole.
TEST_F(FileCallsTest, WithARequestPendingAFullPipeIsNotWaitedFor) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "Ctrl+C" : "SIGTERM");
    const testing::WatchedSignals watched;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    raise(signal_number);
    ASSERT_EQ(requested_way_out(), signal_number);
    const std::string block(8192, 'x');
    const WriteOutcome with_room = write_all(real_file_calls(), ends[1], block.data(), block.size());
    EXPECT_EQ(with_room.errno_value, EINTR) << "the rest would have waited";
    EXPECT_EQ(with_room.stored, static_cast<std::size_t>(PIPE_BUF));
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0);  // blocking again, as decurly's are
    const WriteOutcome to_the_pipe = write_all(real_file_calls(), ends[1], "y", 1);
    EXPECT_EQ(to_the_pipe.errno_value, EINTR);
    EXPECT_EQ(to_the_pipe.stored, 0u);
    ASSERT_EQ(::lseek(fd_, 0, SEEK_SET), 0);
    const WriteOutcome to_the_file =
        write_all(real_file_calls(), fd_, text_.data(), text_.size());
    EXPECT_TRUE(to_the_file.complete());
    EXPECT_EQ(testing::read_file(dir_.file("out")), text_);
    close(ends[0]);
    close(ends[1]);
  }
}

// --- views of a file -------------------------------------------------------

class MappedViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kFileSize; ++i) bytes_ += static_cast<char>('a' + i % 23);
    testing::write_file(dir_.file("in"), bytes_);
    fd_ = ::open(dir_.file("in").c_str(), O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  static constexpr std::size_t kFileSize = 64 * 1024 + 100;
  testing::ScopedDirectory dir_;
  std::string bytes_;
  int fd_ = -1;
};

TEST_F(MappedViewTest, AViewShowsTheFileFromAnyOffset) {
  for (const std::uint64_t offset : {0ul, 1ul, 4095ul, 4096ul, 5000ul}) {
    for (const std::size_t count : {1ul, 7000ul, kFileSize - offset}) {
      SCOPED_TRACE(std::to_string(count) + " bytes from " + std::to_string(offset));
      const char* view = real_file_calls().map(fd_, offset, count);
      ASSERT_NE(view, nullptr) << std::strerror(errno);
      EXPECT_EQ(std::string(view, count), bytes_.substr(offset, count));
      EXPECT_TRUE(real_file_calls().unmap(view, count));
    }
  }
}

// Read after the file was cut short, on another thread: the bytes the file
// lost read as zeros, nothing kills, and the view is found spoiled. A new
// view of what is left is whole again.
TEST_F(MappedViewTest, AViewOfBytesTheFileLostReadsAsZerosAndIsSpoiled) {
  constexpr std::size_t kLeft = 10'000;
  const char* view = real_file_calls().map(fd_, 100, kFileSize - 100);
  ASSERT_NE(view, nullptr) << std::strerror(errno);
  ASSERT_EQ(::ftruncate(fd_, kLeft), 0);
  std::string seen;
  std::thread reader([&] { seen.assign(view, kFileSize - 100); });
  reader.join();
  EXPECT_EQ(seen.substr(0, kLeft - 100), bytes_.substr(100, kLeft - 100));
  EXPECT_EQ(seen.substr(kLeft - 100), std::string(kFileSize - kLeft, '\0'));
  EXPECT_FALSE(real_file_calls().unmap(view, kFileSize - 100));

  const char* again = real_file_calls().map(fd_, 0, kLeft);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(again, kLeft), bytes_.substr(0, kLeft));
  EXPECT_TRUE(real_file_calls().unmap(again, kLeft));
}

// Views are guarded in a table of fixed size: one more than it holds is
// refused, for the bytes to be read instead, until one is let go of.
TEST_F(MappedViewTest, AViewBeyondTheGuardedOnesIsRefused) {
  std::vector<const char*> views;
  for (;;) {
    const char* view = real_file_calls().map(fd_, 0, 4096);
    if (view == nullptr) break;
    views.push_back(view);
    ASSERT_LE(views.size(), 1000u);
  }
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_GT(views.size(), 8u);
  ASSERT_TRUE(real_file_calls().unmap(views.back(), 4096));
  views.back() = real_file_calls().map(fd_, 0, 4096);
  EXPECT_NE(views.back(), nullptr);
  for (const char* view : views) {
    if (view != nullptr) {
      EXPECT_TRUE(real_file_calls().unmap(view, 4096));
    }
  }
}

TEST(MappedViews, OnlyARegularFileIsMapped) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(real_file_calls().map(ends[0], 0, 100), nullptr);
  ::close(ends[0]);
  ::close(ends[1]);
}

// A bus error in memory that is no view of decurly's, once views have set
// the handler, still ends the process as it would have: killed by SIGBUS,
// or under a sanitizer by the sanitizer's report.
TEST_F(MappedViewTest, ABusErrorElsewhereStillKills) {
  const char* view = real_file_calls().map(fd_, 0, 100);
  ASSERT_NE(view, nullptr);
  constexpr int kNotMapped = 90;
  constexpr int kReadGoneOn = 91;
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    void* other = ::mmap(nullptr, kFileSize, PROT_READ, MAP_SHARED, fd_, 0);
    if (other == MAP_FAILED || ::ftruncate(fd_, 0) != 0) _exit(kNotMapped);
    static_cast<void>(static_cast<volatile const char*>(other)[kFileSize - 1]);
    _exit(kReadGoneOn);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kNotMapped);
    EXPECT_NE(WEXITSTATUS(status), kReadGoneOn) << "the bus error was swallowed";
    EXPECT_NE(WEXITSTATUS(status), 0);
  }
  EXPECT_TRUE(real_file_calls().unmap(view, 100));
}

}  // namespace
}  // namespace decurly
