#include "console/answer_prompt.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/break_request.h"
#include "console/standard_error_console.h"
#include "core/exit_status.h"
#include "core/failure.h"
#include "platform/raw_mode.h"
#include "support/process_state.h"
#include "support/pseudo_terminal.h"
#include "support/recording_device.h"

namespace decurly {
namespace {

using testing::PseudoTerminal;
using testing::RecordingDevice;

constexpr ConsoleTraits kLog{.colour = false, .utf8 = false, .terminal = false, .width = 80};
constexpr ConsoleTraits kTerminal{.colour = false, .utf8 = false, .terminal = true, .width = 80};

class Pipe {
 public:
  explicit Pipe(std::string_view input) {
    if (pipe(ends_) != 0) throw std::runtime_error("pipe failed");
    if (write(ends_[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      throw std::runtime_error("pipe too small");
    }
    close(ends_[1]);
  }
  ~Pipe() { close(ends_[0]); }
  int reading_end() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
};

// The answers of successive prompts on one input; `ended` is the exit
// status the run ended with, or -1.
struct Outcome {
  std::vector<std::string> answers;
  int ended = -1;
};

Outcome answers_from(Console& console, int fd, int prompts) {
  Outcome outcome;
  try {
    for (int prompt = 0; prompt < prompts; ++prompt)
      outcome.answers.push_back(read_an_answer_line(console, fd));
  } catch (const RunEnd& end) {
    outcome.ended = end.exit_status;
  }
  return outcome;
}

TEST(AnswerPromptFromAPipe, OneLineEachTimeEchoedAsTyped) {
  struct Case {
    const char* what;
    std::string input;
    int prompts;
    std::vector<std::string> answers;
    int ended;
    std::string shown;
  } const cases[] = {
      {"an answer", "y\n", 1, {"y"}, -1, "? y\n"},
      {"its first field", "  \"y\",x\n", 1, {"y"}, -1, "?   \"y\",x\n"},
      {"CR LF lines: the LF is part of the line end",
       "x\r\ny\r\n",
       2,
       {"x", "y"},
       -1,
       "? x\n? y\n"},
      {"an empty line after a CR LF one is still read",
       "a\r\n\nb\n",
       3,
       {"a", "", "b"},
       -1,
       "? a\n? \n? b\n"},
      {"a line ended by CR alone", "n\r", 1, {"n"}, -1, "? n\n"},
      {"control bytes are shown, not sent",
       "\x1b[31mred\n",
       1,
       {"\x1b[31mred"},
       -1,
       "? ?[31mred\n"},
      {"input ends before the line does", "y", 1, {}, kExitFailure, "? y\n"},
      {"no input at all", "", 1, {}, kExitFailure, "? \n"},
      {"input ends at the second prompt", "x\n", 2, {"x"}, kExitFailure, "? x\n? \n"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    Console console(device, kLog);
    Pipe input(c.input);
    const Outcome outcome = answers_from(console, input.reading_end(), c.prompts);
    EXPECT_EQ(outcome.answers, c.answers) << c.what;
    EXPECT_EQ(outcome.ended, c.ended) << c.what;
    EXPECT_EQ(device.bytes(), c.shown) << c.what;
  }
}

TEST(AnswerPromptFromAPipe, ALineLongerThan255KeepsAndShows255) {
  RecordingDevice device;
  Console console(device, {.colour = false, .utf8 = false, .terminal = false, .width = 1000});
  Pipe input(std::string(300, 'x') + "\nY\n");
  const Outcome outcome = answers_from(console, input.reading_end(), 2);
  ASSERT_EQ(outcome.answers.size(), 2u);
  EXPECT_EQ(outcome.answers[0], std::string(255, 'x'));
  EXPECT_EQ(outcome.answers[1], "Y") << "the rest of the long line is not the next answer";
  EXPECT_EQ(device.bytes(), "? " + std::string(255, 'x') + "\n? Y\n");
}

TEST(AnswerPromptFromAPipe, APendingBreakEndsTheRunBeforeAKeyIsRead) {
  RecordingDevice device;
  Console console(device, kLog);
  Pipe input("y\n");
  note_break_request();
  const Outcome outcome = answers_from(console, input.reading_end(), 1);
  EXPECT_EQ(outcome.ended, kExitBreak);
  EXPECT_TRUE(outcome.answers.empty());
  EXPECT_EQ(device.bytes(), "? ");
  EXPECT_FALSE(break_requested());
}

// A terminal whose keys are typed on the master side. The terminal starts
// non-canonical and without echo, so keys typed before the prompt starts
// wait as the very bytes a key press sends.
class AnswerPromptAtATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    termios mode{};
    tcgetattr(terminal_.slave(), &mode);
    mode.c_lflag &= ~(ICANON | ECHO);
    mode.c_iflag &= ~ICRNL;
    tcsetattr(terminal_.slave(), TCSANOW, &mode);
    tcgetattr(terminal_.slave(), &found_);
  }
  void TearDown() override {
    EXPECT_FALSE(raw_mode_is_on());
    if (terminal_.master() < 0) return;  // hung up: the terminal has no mode left to read
    termios now{};
    tcgetattr(terminal_.slave(), &now);
    EXPECT_EQ(now.c_lflag, found_.c_lflag) << "the terminal was not given back";
    EXPECT_EQ(now.c_iflag, found_.c_iflag) << "the terminal was not given back";
  }

  // Types `keys` and waits until the terminal holds them, so that "nothing
  // unread" later means the prompt read them, not that they are on the way.
  void type(std::string_view keys) {
    type_while_the_prompt_reads(keys);
    wait_for_unread([&](int unread) { return unread >= static_cast<int>(keys.size()); });
  }
  void type_while_the_prompt_reads(std::string_view keys) {
    ASSERT_EQ(write(terminal_.master(), keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  // Until the prompt has read everything typed so far.
  void wait_until_read() {
    wait_for_unread([](int unread) { return unread == 0; });
  }

  PseudoTerminal terminal_;
  termios found_{};
  RecordingDevice device_;
  Console console_{device_, kTerminal};

 private:
  template <typename Condition>
  void wait_for_unread(Condition condition) {
    for (int tries = 0; tries < 5000; ++tries) {
      int unread = 0;
      ioctl(terminal_.slave(), FIONREAD, &unread);
      if (condition(unread)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the keys did not arrive, or the prompt did not read them";
  }
};

TEST_F(AnswerPromptAtATerminal, EditingKeys) {
  struct Case {
    const char* what;
    std::string keys;
    std::string answer;
  } const cases[] = {
      {"Y, Backspace, N", "Y\x7fN\r", "N"},
      {"Backspace as BS", "Y\bn\r", "n"},
      {"Left in both forms", "abc\x1b[D\x1bOD\r", "a"},
      {"an arrow that is not Left gives code 0", "\x1b[A\r", std::string(1, '\0')},
      {"Enter as LF", "  \"y\",n\n", "y"},
      {"Backspace on an empty line", "\x7f\x7fy\r", "y"},
  };
  for (const Case& c : cases) {
    type(c.keys);
    EXPECT_EQ(read_an_answer_line(console_, terminal_.slave()), c.answer) << c.what;
  }
}

TEST_F(AnswerPromptAtATerminal, ShowsThePromptTheEchoAndTheEditsThenEndsTheLine) {
  type("y\x7fn\r");
  EXPECT_EQ(read_an_answer_line(console_, terminal_.slave()), "n");
  EXPECT_EQ(device_.bytes(), "? y\b \bn\r\n");
}

// The "? " goes out only once the terminal is in raw mode, so a key typed
// the moment the question shows reaches the editor and is never echoed by
// the terminal's own line mode first.
TEST_F(AnswerPromptAtATerminal, TheQuestionMarkIsShownOnlyInRawMode) {
  class ModeWatchingDevice final : public ConsoleDevice {
   public:
    void write(std::string_view bytes) override {
      if (bytes.find("? ") != std::string_view::npos) raw_when_asked = raw_mode_is_on();
    }
    void pause_ticks(int) override {}
    bool raw_when_asked = false;
  } device;
  Console console(device, kTerminal);
  type("y\r");
  EXPECT_EQ(read_an_answer_line(console, terminal_.slave()), "y");
  EXPECT_TRUE(device.raw_when_asked);
}

TEST_F(AnswerPromptAtATerminal, KeysTypedAfterEnterWaitForTheNextPrompt) {
  type("x\ry\r");
  EXPECT_EQ(read_an_answer_line(console_, terminal_.slave()), "x");
  EXPECT_EQ(read_an_answer_line(console_, terminal_.slave()), "y");
}

// "n" is typed only once the prompt has shown that it took the Escape alone
// (the line erased), however long the wait for the rest of a sequence takes
// on a busy machine; typed sooner, it could still be read as part of one.
TEST_F(AnswerPromptAtATerminal, ALoneEscapeErasesTheLine) {
  class WatchedDevice final : public ConsoleDevice {
   public:
    void write(std::string_view bytes) override {
      const std::lock_guard lock(mutex_);
      bytes_.append(bytes);
      changed_.notify_all();
    }
    void pause_ticks(int) override {}
    bool wait_until_shown(std::string_view shown) {
      std::unique_lock lock(mutex_);
      return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return bytes_ == shown; });
    }
    std::string bytes() {
      const std::lock_guard lock(mutex_);
      return bytes_;
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
  } device;
  Console console(device, kTerminal);
  type("abc\x1b");
  bool erased = false;
  std::thread typist([&] {
    erased = device.wait_until_shown("? abc\b \b\b \b\b \b");
    type_while_the_prompt_reads("n\r");
  });
  const std::string answer = read_an_answer_line(console, terminal_.slave());
  typist.join();
  EXPECT_TRUE(erased) << "the Escape alone did not erase the line";
  EXPECT_EQ(answer, "n");
  EXPECT_EQ(device.bytes(), "? abc\b \b\b \b\b \bn\r\n");
}

TEST_F(AnswerPromptAtATerminal, ABreakWhileWaitingEndsTheRunAndGivesTheTerminalBack) {
  type("ab");
  const pid_t prompt_thread = gettid();
  std::thread presser([&] {
    wait_until_read();
    // Once the prompt sleeps in its wait for the next key, as /proc shows it.
    int tries = 0;
    while (testing::process_state(prompt_thread) != 'S' && ++tries < 5000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(tries, 5000) << "the prompt never waited for the next key";
    note_break_request();
  });
  const Outcome outcome = answers_from(console_, terminal_.slave(), 1);
  presser.join();
  EXPECT_EQ(outcome.ended, kExitBreak);
  EXPECT_EQ(device_.bytes(), "? ab") << "nothing more is written";
}

TEST_F(AnswerPromptAtATerminal, AHangUpBeforeEnterEndsTheRunAsAFailure) {
  type("y");
  std::thread hang_up([&] {
    wait_until_read();
    terminal_.close_master();
  });
  const Outcome outcome = answers_from(console_, terminal_.slave(), 1);
  hang_up.join();
  EXPECT_EQ(outcome.ended, kExitFailure);
  EXPECT_EQ(device_.bytes(), "? y\r\n");
}

// Ctrl+C typed at the question right after a key, 200 times in a row: the
// terminal throws the key away as it raises SIGINT, which is where a prompt
// that waits in a read would miss the request. The prompt runs in a child
// whose controlling terminal is the pseudo-terminal, so the terminal itself
// raises SIGINT, and reports how each prompt ended; each must end by the
// break within a second of the Ctrl+C.
TEST(AnswerPromptCtrlC, EveryOneOf200InARowIsActedOnWithinASecond) {
#ifdef DECURLY_SANITIZED_THREADS
  GTEST_SKIP() << "ThreadSanitizer's runtime takes every signal first and defers one that comes "
                  "outside a blocking call; now and then it never calls the handler at all, so "
                  "a Ctrl+C the kernel delivered is lost before decurly sees it";
#endif
  constexpr int kPresses = 200;
  PseudoTerminal terminal;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    if (setsid() < 0 || ioctl(terminal.slave(), TIOCSCTTY, 0) != 0) _exit(1);
    watch_signals();
    StandardErrorConsole device(terminal.slave());
    Console console(device, kTerminal);
    for (int press = 0; press < kPresses; ++press) {
      char outcome = 'a';  // answered: the Ctrl+C was missed
      try {
        read_an_answer_line(console, terminal.slave());
      } catch (const RunEnd& end) {
        outcome = end.exit_status == kExitBreak ? 'b' : 'x';
      }
      console.end_an_unfinished_line();  // each question on a line of its own
      if (write(report[1], &outcome, 1) != 1) _exit(2);
    }
    _exit(0);
  }
  close(report[1]);
  // A failed check ends the test early: the child goes with it.
  struct ChildKiller {
    pid_t pid;
    ~ChildKiller() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } killer{child};
  std::string shown;  // everything the prompts wrote
  const auto questions_shown = [&] {
    int count = 0;
    for (auto at = shown.find("? "); at != std::string::npos; at = shown.find("? ", at + 2)) {
      ++count;
    }
    return count;
  };
  for (int press = 0; press < kPresses; ++press) {
    SCOPED_TRACE("Ctrl+C number " + std::to_string(press + 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (questions_shown() <= press && std::chrono::steady_clock::now() < deadline) {
      pollfd output{terminal.master(), POLLIN, 0};
      if (poll(&output, 1, 100) == 1) {
        char bytes[256];
        const ssize_t got = read(terminal.master(), bytes, sizeof bytes);
        if (got > 0) shown.append(bytes, static_cast<std::size_t>(got));
      }
    }
    ASSERT_GT(questions_shown(), press)
        << "waited 5 s for prompt " << press + 1 << "'s \"? \"; the terminal showed: "
        << ::testing::PrintToString(shown.substr(shown.size() > 200 ? shown.size() - 200 : 0));
    ASSERT_EQ(write(terminal.master(), "y", 1), 1);
    ASSERT_EQ(write(terminal.master(), "\x03", 1), 1);
    pollfd ended{report[0], POLLIN, 0};
    ASSERT_EQ(poll(&ended, 1, 1000), 1) << "the prompt was still waiting a second after Ctrl+C";
    char outcome = 0;
    ASSERT_EQ(read(report[0], &outcome, 1), 1);
    ASSERT_EQ(outcome, 'b') << "a: the prompt took an answer; x: it ended otherwise";
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  killer.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  close(report[0]);
}

}  // namespace
}  // namespace decurly
