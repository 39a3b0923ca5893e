/*
 * Starts a child with posix_spawn, its three standard streams joined to pipes, and serves those
 * pipes from one poll loop until both outputs end or the deadline passes. The callbacks run in the
 * caller's thread between polls, so a slow one delays the feeding, the draining and the deadline
 * check. The exit status or signal is collected last, after the parent's pipe ends are closed.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace decurly::testing {

namespace {

// Close-on-exec keeps these descriptors out of the child's program, where only the copies made by
// dup2 stay open; a child holding the write end of its own input would never see that input end.
void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  // A blocking write of more than the pipe has room for would stop the loop, and with it the
  // draining the child may be waiting for.
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!run.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, run.working_directory.c_str());
  }
  // The child starts with default signal handling whatever the test runner has.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (run.without_a_terminal) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> argv;
  for (const std::string& a : run.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = run.environment;
  if (environment.empty()) environment = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // If the parent kept the write ends open, its reads would never report the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) throw std::runtime_error("posix_spawn " + run.arguments[0]);

  // Feed standard input while draining both outputs, so no pipe fills up.
  ProgramResult result;
  std::size_t fed = 0;
  int input_fd = in[1];
  if (run.standard_input.empty()) {
    close(input_fd);
    input_fd = -1;
  }
  // Writing to a child that has closed its input then returns an error instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  bool out_open = true, err_open = true;
  bool input_held = static_cast<bool>(run.hold_input_until);
  while (out_open || err_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      // A child ended by this is reported with signal SIGKILL and exit_status -1.
      kill(pid, SIGKILL);
      break;
    }
    if (run.while_running) run.while_running(pid);
    if (input_held && run.hold_input_until(result.standard_error)) input_held = false;
    // Held input is left out of the poll, as a writable pipe would end each wait at once.
    const bool feeding = input_fd >= 0 && !input_held;
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {input_fd, POLLOUT, 0}};
    if (poll(fds, feeding ? 3 : 2, 5) < 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = i == 0 ? result.standard_output : result.standard_error;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (feeding && (fds[2].revents & (POLLOUT | POLLERR))) {
      ssize_t n = write(input_fd, run.standard_input.data() + fed, run.standard_input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 || fed == run.standard_input.size()) {
        close(input_fd);
        input_fd = -1;
      }
    }
  }
  // Input still unsent when the loop ends is dropped, and closing the pipe before the wait lets a
  // child that reads it see the end.
  if (input_fd >= 0) close(input_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace decurly::testing
