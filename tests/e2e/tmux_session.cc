/*
 * Runs a program in a tmux server of its own and drives it by starting one tmux client for each
 * action. The constructor writes a configuration, starts the server on a socket in the session's
 * directory and notes the server's pid; later commands reach it through tmux(), which hands them
 * to run_command() to be run under a deadline. Captures of the pane are replayed into an
 * EmulatedScreen, which the text wait searches and callers inspect. The waits poll, since each
 * client sees only the state of one moment. The destructor asks the server to end and kills it if
 * it stays.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "e2e/child_environment.h"

namespace decurly::e2e {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Between two captures while waiting: each capture starts a tmux client.
constexpr milliseconds kCaptureInterval{20};
// A tmux command answers in milliseconds; one that takes this long hangs.
constexpr milliseconds kCommandTimeout{5000};
// How long the server may take to go after kill-server.
constexpr milliseconds kServerExitTimeout{2000};

// A fixed name cannot clash, because each server has its own socket and holds just this session.
constexpr const char* kSessionName = "decurly";

// wait_status is the raw value from waitpid, to be decoded with WIFEXITED and its relatives, not
// an exit code.
struct CommandResult {
  int wait_status = 0;
  std::string output;
  std::string errors;
};

// Gives the full path that posix_spawn needs, since that call does not search PATH, or "" if no
// directory has the program.
std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    // An empty entry in PATH stands for the current directory, so "/bin::/usr/bin" also tries
    // "./tmux".
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    struct stat status;
    // Directories can pass the X_OK test too, so the regular file check is needed to rule them
    // out.
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// The pointers lead into the strings themselves, so the vector must outlive the result and stay
// unchanged while it is used. The null at the end is what exec expects of argv and envp.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs `argv` with `environment`, standard input from /dev/null, and
// collects what it writes on standard output and standard error.
CommandResult run_command(std::vector<std::string> argv, std::vector<std::string> environment) {
  int output_pipe[2];
  int error_pipe[2];
  // O_CLOEXEC keeps the pipes' original descriptors out of the child; the copies made by dup2 lack
  // the flag and stay open as its output and error.
  if (pipe2(output_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    close(output_pipe[0]);
    close(output_pipe[1]);
    throw std::system_error(errno, std::generic_category());
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);

  const std::vector<char*> args = pointers_to(argv);
  const std::vector<char*> envp = pointers_to(environment);
  pid_t pid;
  // posix_spawn returns the error number instead of setting errno, so that value goes into the
  // exception.
  const int spawned =
      posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end open, the reads below would never see the end of the
  // output and the loop would run into its deadline.
  close(output_pipe[1]);
  close(error_pipe[1]);
  if (spawned != 0) {
    close(output_pipe[0]);
    close(error_pipe[0]);
    throw std::system_error(spawned, std::generic_category(), "posix_spawn " + argv[0]);
  }

  CommandResult result;
  pollfd pipes[2] = {{output_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  const auto deadline = Clock::now() + kCommandTimeout;
  int open_pipes = 2;
  bool timed_out = false;
  // Both pipes are served in one loop, because a command that fills one while only the other is
  // read would block.
  while (open_pipes > 0) {
    // The time left is worked out anew each round, so output that trickles in cannot stretch the
    // limit.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (poll(pipes, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also sets revents; the read then returns 0 and the pipe is closed.
      // Its descriptor becomes -1, which poll passes over in later rounds.
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(pipes[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(pipes[i].fd);
        pipes[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& pipe : pipes) {
    if (pipe.fd >= 0) close(pipe.fd);
  }
  // The kill comes before waitpid, which would otherwise wait for a command that hangs.
  if (timed_out) kill(pid, SIGKILL);
  while (waitpid(pid, &result.wait_status, 0) < 0 && errno == EINTR) {
  }
  // Thrown only now, when the pipes are closed and the child has been reaped.
  if (timed_out) throw std::runtime_error(argv[0] + " did not answer in time");
  return result;
}

// Within single quotes the shell takes every character as it is except the quote itself, so that
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The value the options give TERM, or "" when they leave it to tmux.
std::string requested_term(const std::vector<std::string>& changes) {
  std::string term;
  for (const std::string& change : changes) {
    // The last TERM= entry wins; "TERM=dumb" gives "dumb", what follows the first 5 characters.
    if (change.starts_with("TERM=")) term = change.substr(5);
  }
  return term;
}

}  // namespace

bool TmuxSession::tmux_installed() { return !find_in_path("tmux").empty(); }

// socket_ is built from directory_, so directory_ must be declared before it in the class.
TmuxSession::TmuxSession(SessionOptions options)
    : options_(std::move(options)), socket_(directory_.file("socket")) {
  if (options_.argv.empty()) throw std::invalid_argument("no program to run");
  if (!tmux_installed()) throw std::runtime_error("tmux is not installed");
  // The tmux server passes its own environment on to the pane.
  environment_ = child_environment(options_.environment);

  // remain-on-exit keeps the pane after its program has ended, so its text and status can still be
  // read. Without the status line all the chosen lines belong to the pane, and with no escape-time
  // tmux does not hold an Escape back to see whether more follows.
  std::ostringstream configuration;
  configuration << "set -g remain-on-exit on\n"
                << "set -g remain-on-exit-format ''\n"
                << "set -g status off\n"
                << "set -g escape-time 0\n";
  if (const std::string term = requested_term(options_.environment); !term.empty()) {
    configuration << "set -g default-terminal " << shell_quoted(term) << "\n";
  }
  const std::string configuration_file = directory_.file("tmux.conf");
  // The file has to be there before new-session, because tmux reads it when the server starts.
  testing::write_file(configuration_file, configuration.str());

  // With -d no client is attached whose window could set the size, so -x and -y give it.
  std::vector<std::string> start = {"-f",          configuration_file,
                                    "new-session", "-d",
                                    "-s",          kSessionName,
                                    "-x",          std::to_string(options_.columns),
                                    "-y",          std::to_string(options_.lines)};
  if (!options_.working_directory.empty()) {
    start.push_back("-c");
    start.push_back(options_.working_directory.string());
  }
  // Ends tmux's own options, so words of the program that begin with a dash are left alone.
  start.push_back("--");
  // tmux runs a single word through the shell and several words directly.
  if (options_.argv.size() == 1) {
    // Quoting keeps a path with blanks in one piece when the shell reads it.
    start.push_back(shell_quoted(options_.argv.front()));
  } else {
    start.insert(start.end(), options_.argv.begin(), options_.argv.end());
  }
  tmux(start);
  try {
    // The answer ends in a line feed, which stoi ignores. This is the server's pid, not that of
    // the client just run; the destructor and child_end() send signals to it.
    server_pid_ = std::stoi(tmux({"display-message", "-p", "#{pid}"}));
  } catch (...) {
    // No destructor runs for a half-made session: the server goes here.
    try {
      // An error here is swallowed, so that the rethrow below passes on the first one.
      tmux({"kill-server"});
    } catch (...) {
    }
    throw;
  }
}

TmuxSession::~TmuxSession() {
  // The command fails if the server has already gone, and no exception may leave a destructor.
  try {
    tmux({"kill-server"});
  } catch (...) {
    // The server is killed below instead.
  }
  // kill() with 0 or a negative number would signal a whole process group.
  if (server_pid_ <= 0) return;
  // The server runs detached and is not a child of this process, so it cannot be waited for with
  // waitpid and is polled instead. This comes before the members are destroyed, and with them the
  // directory that holds the socket.
  const auto deadline = Clock::now() + kServerExitTimeout;
  while (!process_is_gone(server_pid_) && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  if (!process_is_gone(server_pid_)) kill(server_pid_, SIGKILL);
}

// Here -S selects this session's server and -u makes tmux use UTF-8 whatever the locale says. A
// command that fails or dies by a signal throws with what it wrote on standard error.
std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {find_in_path("tmux"), "-u", "-S", socket_.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CommandResult result = run_command(argv, environment_);
  if (!WIFEXITED(result.wait_status) || WEXITSTATUS(result.wait_status) != 0) {
    std::string command;
    for (const std::string& argument : arguments) command += " " + argument;
    throw std::runtime_error("tmux" + command + " failed: " + result.errors);
  }
  return result.output;
}

// With -l the text is typed letter by letter, so "Enter" is five characters and not the key; the
// -- lets it begin with a dash.
void TmuxSession::send_text(std::string_view text) {
  tmux({"send-keys", "-t", kSessionName, "-l", "--", std::string(text)});
}

// Without -l tmux looks the name up, as with "BSpace" or "C-c". A name it does not know is typed
// as plain characters.
void TmuxSession::send_key(std::string_view key_name) {
  tmux({"send-keys", "-t", kSessionName, std::string(key_name)});
}

std::string TmuxSession::capture_text() const {
  return tmux({"capture-pane", "-p", "-t", kSessionName});
}

// -e adds the escape sequences for colours and attributes, which replay() turns back into coloured
// cells.
std::string TmuxSession::capture_with_colours() const {
  return tmux({"capture-pane", "-e", "-p", "-t", kSessionName});
}

TerminalModes TmuxSession::terminal_modes() const {
  std::string device = tmux({"display-message", "-p", "-t", kSessionName, "#{pane_tty}"});
  while (!device.empty() && (device.back() == '\n' || device.back() == '\r')) device.pop_back();
  // O_NOCTTY: looking at the terminal must not make it the test's own.
  const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + device);
  try {
    // The descriptor is needed only for this reading and is closed on both paths, also when the
    // modes cannot be read.
    const TerminalModes modes = TerminalModes::of(fd);
    close(fd);
    return modes;
  } catch (...) {
    close(fd);
    throw;
  }
}

EmulatedScreen TmuxSession::replay(const std::string& capture,
                                   std::optional<Position> cursor) const {
  EmulatedScreen screen(options_.lines, options_.columns);
  // One line of the capture per line of the screen; no line end after the
  // last one, which would scroll the screen.
  std::istringstream lines(capture);
  std::string line;
  // Lines beyond the screen's height are left out. getline drops the line feed, so CR LF is fed
  // between lines: 25 lines take 24 of them.
  for (int number = 1; number <= options_.lines && std::getline(lines, line); ++number) {
    if (number > 1) screen.feed("\r\n");
    screen.feed(line);
  }
  if (cursor) {
    screen.feed("\x1b[" + std::to_string(cursor->line) + ";" + std::to_string(cursor->column) +
                "H");
  }
  return screen;
}

EmulatedScreen TmuxSession::captured_screen() const {
  const std::string capture = capture_with_colours();
  std::istringstream where(
      tmux({"display-message", "-p", "-t", kSessionName, "#{cursor_y} #{cursor_x}"}));
  int y = 0;
  int x = 0;
  where >> y >> x;
  // tmux counts lines and columns from 0 and Position from 1, so the answer "5 36" becomes {6,
  // 37}.
  return replay(capture, Position{y + 1, x + 1});
}

::testing::AssertionResult TmuxSession::wait_for_text(std::string_view text, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Whether it had ended is asked first, so that output written just
    // before the end is in the capture that follows.
    const bool ended = child_end().has_value();
    const std::string capture = capture_text();
    if (replay(capture, std::nullopt).shows(text)) return ::testing::AssertionSuccess();
    // Tested after the capture, so even a timeout of zero looks at the pane once.
    if (ended || Clock::now() >= deadline) {
      return ::testing::AssertionFailure()
             << "waited for tmux to show \"" << text << "\": "
             << (ended ? "the program has ended"
                       : "timed out after " + std::to_string(timeout.count()) + " ms")
             << "; the pane shows:\n"
             << capture;
    }
    std::this_thread::sleep_for(kCaptureInterval);
  }
}

::testing::AssertionResult TmuxSession::wait_for_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Each round also lets child_end() nudge a server that has not yet collected the status, so the
  // polling itself can bring the answer about.
  while (!child_end()) {
    if (Clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "the program in tmux still ran after "
                                           << timeout.count() << " ms; the pane shows:\n"
                                           << capture_text();
    }
    std::this_thread::sleep_for(kCaptureInterval);
  }
  return ::testing::AssertionSuccess();
}

// An empty result means that the program still runs or that its status is not known yet, so
// callers ask again. The answer has three fields: "1:3:" is an exit with 3, "1::15" a death by
// signal 15, and a first field other than 1 a live pane.
std::optional<ChildEnd> TmuxSession::child_end() const {
  std::istringstream answer(tmux({"display-message", "-p", "-t", kSessionName,
                                  "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"}));
  std::string dead;
  std::string status;
  std::string signal;
  std::getline(answer, dead, ':');
  std::getline(answer, status, ':');
  std::getline(answer, signal);
  // tmux calls a pane dead once its terminal is closed, which may come
  // before it has collected the program's status.
  if (dead != "1") return std::nullopt;
  if (!signal.empty()) return ChildEnd::killed_by(std::stoi(signal));
  if (!status.empty()) return ChildEnd::exited_with(std::stoi(status));
  // tmux before 3.5 now and then misses the SIGCHLD of a program that ends
  // quickly and leaves it a zombie for good; another SIGCHLD makes the
  // server reap it, and the next question gets the status.
  kill(server_pid_, SIGCHLD);
  return std::nullopt;
}

}  // namespace decurly::e2e
