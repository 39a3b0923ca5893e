/*
 * Drives the retrying helpers against a real file through `FaultyPosixCalls`, whose fields are set
 * before a call to bring about short, interrupted or refused calls. The tests then check the
 * outcome, the call counters and, for some writes, the bytes in the file.
 */
#include "files/posix_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/faulty_posix_calls.h"
#include "support/scoped_directory.h"

namespace decurly {
namespace {

class PosixCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd_, 0);
  }
  // Goes straight to the system, as the open in `SetUp` does, so neither touches the counters of
  // `calls_`. It runs before `dir_` is destroyed.
  void TearDown() override { ::close(fd_); }

  testing::ScopedDirectory dir_;
  int fd_ = -1;
  FaultyPosixCalls calls_;
  const std::string text_ = "0123456789abcdefghij";
};

TEST_F(PosixCallsTest, WriteAllKeepsGoingAfterPartialAndInterruptedWrites) {
  calls_.most_bytes_per_write = 3;
  calls_.interrupt_every_call = true;
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_TRUE(outcome.complete());
  EXPECT_EQ(outcome.stored, text_.size());
  // Six writes of 3 bytes and one of 2; the interrupted attempts are counted apart, one for each
  // write.
  EXPECT_EQ(calls_.writes, 7);  // 20 bytes, 3 at a time
  EXPECT_EQ(calls_.interruptions, 7);
  EXPECT_EQ(testing::read_file(dir_.file("out")), text_);
}

TEST_F(PosixCallsTest, WriteAllStopsAtARefusalWithWhatWasStored) {
  calls_.most_bytes_per_write = 8;
  calls_.fail_write_at = 2;
  calls_.write_errno = EIO;
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_FALSE(outcome.complete());
  EXPECT_EQ(outcome.errno_value, EIO);
  EXPECT_FALSE(outcome.stored_nothing);
  // The first write takes 8 bytes and the second is refused, so the count stays at what the file
  // holds.
  EXPECT_EQ(outcome.stored, 8u);
  EXPECT_EQ(testing::read_file(dir_.file("out")), text_.substr(0, 8));
}

TEST_F(PosixCallsTest, AWriteThatStoresNothingEndsTheLoop) {
  calls_.fail_write_at = 1;
  calls_.write_errno = 0;  // the write returns 0
  const WriteOutcome outcome = write_all(calls_, fd_, text_.data(), text_.size());
  EXPECT_FALSE(outcome.complete());
  EXPECT_TRUE(outcome.stored_nothing);
  EXPECT_EQ(outcome.stored, 0u);
  EXPECT_EQ(calls_.writes, 1);
}

TEST_F(PosixCallsTest, ReadAndOpenAreTriedAgainWhenInterrupted) {
  testing::write_file(dir_.file("in"), text_);
  calls_.interrupt_every_call = true;
  const int fd = open_retrying(calls_, dir_.file("in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[64];
  EXPECT_EQ(read_retrying(calls_, fd, buffer, sizeof buffer), static_cast<ssize_t>(text_.size()));
  EXPECT_EQ(read_retrying(calls_, fd, buffer, sizeof buffer), 0);
  // One for the open and one for each of the two reads, the read at the end of the data included.
  EXPECT_EQ(calls_.interruptions, 3);
  ::close(fd);

  // Counted from the reads so far, so that the next one is refused. `fd_` is open for writing
  // only, and a real read of it would give EBADF; EIO shows that the injected error came through.
  calls_.fail_read_at = calls_.reads + 1;
  calls_.read_errno = EIO;
  EXPECT_EQ(read_retrying(calls_, fd_, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
}

}  // namespace
}  // namespace decurly
