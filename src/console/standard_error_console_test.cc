#include "console/standard_error_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace decurly {
namespace {

class Pipe {
 public:
  Pipe() {
    if (pipe(ends_) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close_reading_end();
    if (ends_[1] >= 0) close(ends_[1]);
  }
  int reading_end() const { return ends_[0]; }
  int writing_end() const { return ends_[1]; }
  void close_reading_end() {
    if (ends_[0] >= 0) close(ends_[0]);
    ends_[0] = -1;
  }
  void close_writing_end() {
    close(ends_[1]);
    ends_[1] = -1;
  }
  std::string read_all() {
    std::string all;
    char block[4096];
    ssize_t got;
    while ((got = read(ends_[0], block, sizeof block)) > 0)
      all.append(block, static_cast<std::size_t>(got));
    return all;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(StandardErrorConsole, WritesEveryByteThroughAFullNonBlockingPipe) {
  Pipe pipe;
  fcntl(pipe.writing_end(), F_SETFL, fcntl(pipe.writing_end(), F_GETFL) | O_NONBLOCK);
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread reader([&] { received = pipe.read_all(); });
  {
    StandardErrorConsole device(pipe.writing_end());
    device.write(bytes);
    device.write("\r\n");
  }
  pipe.close_writing_end();
  reader.join();
  EXPECT_EQ(received, bytes + "\r\n");
}

TEST(StandardErrorConsole, AReaderThatWentAwayCostsNoSignal) {
  Pipe pipe;
  pipe.close_reading_end();
  StandardErrorConsole device(pipe.writing_end());
  EXPECT_EQ(device.first_refusal(), 0);
  device.write(" a piece ");  // without the hold-back, SIGPIPE would end the test program here
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  // The refusal is kept, the first one, for lines of Outfile shown on it.
  device.write("more");
  EXPECT_EQ(device.first_refusal(), EPIPE);
}

// Lines of a file to come in batches: a pipe is given a megabyte of room,
// never less than it had, and a file is left as it is.
TEST(StandardErrorConsole, ManyLinesToComeMakeRoomInAPipe) {
  constexpr int kMegabyte = 1024 * 1024;
  for (const int room_before : {4096, 65536, 2 * kMegabyte}) {
    SCOPED_TRACE(room_before);
    Pipe pipe;
    // Two megabytes only where the system lets this user set them.
    if (fcntl(pipe.writing_end(), F_SETPIPE_SZ, room_before) < 0) continue;
    const int before = fcntl(pipe.writing_end(), F_GETPIPE_SZ);
    StandardErrorConsole device(pipe.writing_end());
    device.expect_many_lines();
    EXPECT_EQ(fcntl(pipe.writing_end(), F_GETPIPE_SZ), std::max(before, kMegabyte));
    device.write("lines");
    pipe.close_writing_end();
    EXPECT_EQ(pipe.read_all(), "lines");
    EXPECT_EQ(device.first_refusal(), 0);
  }
  char name[] = "/tmp/decurly-console-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);
  unlink(name);
  StandardErrorConsole device(file);
  device.expect_many_lines();
  device.write("lines");
  EXPECT_EQ(device.first_refusal(), 0);
  EXPECT_EQ(lseek(file, 0, SEEK_CUR), 5);
  close(file);
}

TEST(StandardErrorConsole, PausesInTicksOf18Point2PerSecond) {
  StandardErrorConsole device;
  const auto start = std::chrono::steady_clock::now();
  device.pause_ticks(2);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::microseconds(109'890));  // 2 / 18.2 s
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
}  // namespace decurly
