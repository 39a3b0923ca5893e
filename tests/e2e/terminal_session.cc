#include "e2e/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "e2e/child_environment.h"

namespace decurly::e2e {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Short enough that the end of a program that writes nothing more is seen
// at once; a wait still returns the moment output arrives.
constexpr milliseconds kPollSlice{10};

// How much output one look at the terminal takes in before the caller gets
// to check its condition and its deadline again: so many bytes, or so much
// time, whichever comes first. The screen takes its time over a flood of
// short lines, most of all in a sanitizer build.
constexpr size_t kMostBytesPerRead = 256 * 1024;
constexpr milliseconds kLongestRead{50};

// How much of the received bytes a failed wait shows.
constexpr size_t kBytesShownOnFailure = 200;

// Where the child got to before it failed to start, sent back to the parent.
enum class StartStage : int { kTerminal = 1, kWorkingDirectory = 2, kExec = 3 };

struct StartError {
  StartStage stage;
  int error_number;
};

const char* describe(StartStage stage) {
  switch (stage) {
    case StartStage::kTerminal:
      return "cannot make the terminal its own";
    case StartStage::kWorkingDirectory:
      return "cannot change to the working directory";
    case StartStage::kExec:
      return "cannot execute";
  }
  return "cannot start";
}

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool is_executable_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Looked up before the fork, in the child's own PATH, so that the child
// only has to call execve.
std::string find_program(const std::string& name, const std::string& path_variable) {
  if (name.find('/') != std::string::npos) return name;
  std::istringstream directories(path_variable);
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
  }
  throw std::runtime_error("cannot find program \"" + name + "\" in PATH " + path_variable);
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Closes descriptors `first` to `last`; the fallback for kernels before 5.9,
// which have no close_range, stops at `highest_open`.
void close_descriptors(int first, int last, int highest_open) {
  if (first > last) return;
  if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  for (int fd = first; fd <= last && fd <= highest_open; ++fd) close(fd);
}

// Tells the parent why the child could not become the program, and ends it.
[[noreturn]] void give_up(int report_fd, StartStage stage) {
  const StartError error{stage, errno};
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_the_program(int slave, int report_fd, int highest_open,
                                     const char* working_directory, const char* program,
                                     char* const argv[], char* const envp[]) {
  // A new session with the terminal as its controlling terminal and as
  // descriptors 0, 1 and 2.
  if (login_tty(slave) != 0) give_up(report_fd, StartStage::kTerminal);

  // An ignored SIGINT survives exec; a test run from a script in the
  // background would otherwise hand the program a Ctrl+C that does nothing.
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (working_directory[0] != '\0' && chdir(working_directory) != 0) {
    give_up(report_fd, StartStage::kWorkingDirectory);
  }

  // No descriptor of the test process (another session's terminal, a
  // pipe) leaks into the program; the report pipe closes itself on exec.
  close_descriptors(STDERR_FILENO + 1, report_fd - 1, highest_open);
  close_descriptors(report_fd + 1, std::numeric_limits<int>::max(), highest_open);

  execve(program, argv, envp);
  give_up(report_fd, StartStage::kExec);
}

std::string visible_bytes(std::string_view bytes) {
  std::string shown;
  for (const unsigned char byte : bytes) {
    if (byte == 0x1b) {
      shown += "\\e";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      shown += code;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

TerminalSession::TerminalSession(SessionOptions options) : screen_(options.lines, options.columns) {
  if (options.argv.empty()) throw std::invalid_argument("no program to run");

  std::vector<std::string> environment = child_environment(options.environment);
  const std::string program =
      find_program(options.argv.front(), environment_value(environment, "PATH"));
  std::vector<std::string> arguments = options.argv;
  const std::vector<char*> argv = pointers_to(arguments);
  const std::vector<char*> envp = pointers_to(environment);
  const std::string working_directory = options.working_directory.string();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.lines);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  int slave = -1;
  // The kernel's default modes for a new terminal: canonical, echo, signals,
  // CR to LF on input, LF to CR LF on output, as a fresh terminal window has.
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw_errno("openpty");
  master_ = master;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  modes_at_start_ = TerminalModes::of(slave);

  int report_pipe[2];
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    close(slave);
    close(master_);
    throw_errno("pipe2");
  }
  const long open_max = sysconf(_SC_OPEN_MAX);
  const int highest_open = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

  pid_ = fork();
  if (pid_ < 0) {
    const int fork_errno = errno;
    close(slave);
    close(master_);
    close(report_pipe[0]);
    close(report_pipe[1]);
    errno = fork_errno;
    throw_errno("fork");
  }
  if (pid_ == 0) {
    close(master_);
    close(report_pipe[0]);
    become_the_program(slave, report_pipe[1], highest_open, working_directory.c_str(),
                       program.c_str(), argv.data(), envp.data());
  }

  close(slave);
  close(report_pipe[1]);
  // The pipe closes on a successful exec and brings a StartError otherwise.
  StartError error{};
  ssize_t got;
  do {
    got = read(report_pipe[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    int status;
    waitpid(pid_, &status, 0);
    close(master_);
    throw std::runtime_error(
        std::string(describe(error.stage)) + " for \"" + options.argv.front() + "\"" +
        (error.stage == StartStage::kWorkingDirectory ? " (" + working_directory + ")" : "") +
        ": " + std::strerror(error.error_number));
  }

  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0 && !child_end_) {
    // The whole group, so that a shell's children go too; then the program
    // itself, in case it moved to a group of its own.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
}

void TerminalSession::send_keys(std::string_view bytes) {
  const auto deadline = Clock::now() + kDefaultWait;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) {
      throw std::runtime_error(std::string("cannot type into the terminal: ") +
                               std::strerror(errno));
    }
    // The terminal's input queue is full: the program has to read, and it
    // may be waiting until its echo has been read from our side.
    if (Clock::now() >= deadline) {
      throw std::runtime_error("the program took no more keys: " + std::to_string(sent) + " of " +
                               std::to_string(bytes.size()) + " bytes typed");
    }
    pollfd ready{master_, POLLIN | POLLOUT, 0};
    poll(&ready, 1, static_cast<int>(kPollSlice.count()));
    read_pending_output();
  }
  read_pending_output();
}

void TerminalSession::hang_up() {
  read_pending_output();
  if (master_ >= 0) close(master_);
  master_ = -1;
  output_ended_ = true;
  replies_to_send_.clear();
}

void TerminalSession::send_signal(int signal_number) {
  notice_the_end();
  if (child_end_) throw std::logic_error("the program has already ended");
  if (kill(pid_, signal_number) != 0) throw_errno("kill");
}

void TerminalSession::read_pending_output() {
  char buffer[16384];
  // A program that never stops writing must not keep a wait from its deadline.
  size_t read_now = 0;
  const auto stop_at = Clock::now() + kLongestRead;
  while (!output_ended_ && read_now < kMostBytesPerRead &&
         (read_now == 0 || Clock::now() < stop_at)) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      const std::string_view bytes(buffer, static_cast<size_t>(got));
      raw_output_.append(bytes);
      screen_.feed(bytes);
      read_now += bytes.size();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    // EIO: every descriptor of the terminal's program side is closed. Linux
    // delivers what was written before that first, so nothing is lost.
    output_ended_ = true;
  }

  // The terminal's answers go back as the program's input.
  replies_to_send_ += screen_.take_replies();
  while (!replies_to_send_.empty() && !output_ended_) {
    const ssize_t written = write(master_, replies_to_send_.data(), replies_to_send_.size());
    if (written <= 0) break;  // tried again on the next read
    replies_to_send_.erase(0, static_cast<size_t>(written));
  }
  notice_the_end();
}

void TerminalSession::notice_the_end() {
  if (child_end_ || pid_ <= 0) return;
  int status;
  if (waitpid(pid_, &status, WNOHANG) == pid_) child_end_ = ChildEnd::from_wait_status(status);
}

void TerminalSession::wait_for_activity(milliseconds longest) {
  const int timeout_ms = static_cast<int>(std::min(longest, kPollSlice).count());
  if (output_ended_) {
    // A closed terminal is always "ready"; sleep instead of spinning.
    poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd ready{master_, POLLIN, 0};
  poll(&ready, 1, timeout_ms);
}

::testing::AssertionResult TerminalSession::wait_until(const std::function<bool()>& condition,
                                                       std::string_view what,
                                                       milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    read_pending_output();
    if (condition()) return ::testing::AssertionSuccess();
    if (output_ended_ && child_end_) return failure(what, "the program has ended");
    const auto now = Clock::now();
    if (now >= deadline) {
      return failure(what, "timed out after " + std::to_string(timeout.count()) + " ms");
    }
    wait_for_activity(std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
  }
}

::testing::AssertionResult TerminalSession::wait_for_text(std::string_view text,
                                                          milliseconds timeout) {
  return wait_until([this, text] { return screen_.shows(text); },
                    "the screen to show \"" + std::string(text) + "\"", timeout);
}

::testing::AssertionResult TerminalSession::wait_for_exit(milliseconds timeout) {
  return wait_until([this] { return child_end_.has_value() && output_ended_; },
                    "the program to end", timeout);
}

TerminalModes TerminalSession::terminal_modes() const { return TerminalModes::of(master_); }

void TerminalSession::resize(int lines, int columns) {
  // What the program wrote for the old size is shown at that size first.
  read_pending_output();
  screen_.resize(lines, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(lines);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw_errno("TIOCSWINSZ");
}

int TerminalSession::unread_input() const {
  // The count is the terminal side's: asked through a descriptor of its own.
  const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) throw_errno("open the terminal side");
  int unread = 0;
  const int asked = ioctl(terminal, FIONREAD, &unread);
  close(terminal);
  if (asked != 0) throw_errno("FIONREAD");
  return unread;
}

::testing::AssertionResult TerminalSession::failure(std::string_view what,
                                                    std::string_view why) const {
  std::ostringstream state;
  if (child_end_) {
    state << *child_end_;
  } else {
    state << "still running";
  }
  const std::string_view last_bytes = std::string_view(raw_output_)
                                          .substr(raw_output_.size() > kBytesShownOnFailure
                                                      ? raw_output_.size() - kBytesShownOnFailure
                                                      : 0);
  return ::testing::AssertionFailure()
         << "waited for " << what << ": " << why << "; program " << state.str() << "\n"
         << screen_.dump() << "last bytes received (" << raw_output_.size()
         << " in all): " << visible_bytes(last_bytes);
}

}  // namespace decurly::e2e
