// measured_run OUT COMMAND [ARGUMENT...]
//
// Runs COMMAND with its standard output to the file OUT (made anew) and
// prints, on one line: the wall time, the processor time of all its threads
// (user and system) in milliseconds with three decimals, and its peak
// resident memory in KiB. /usr/bin/time gives processor time to ten
// milliseconds only, which is half of what `cat` takes on 64 MiB.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double milliseconds(const timespec& t) { return t.tv_sec * 1e3 + t.tv_nsec / 1e6; }
double milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: measured_run OUT COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
      std::perror(argv[1]);
      _exit(127);
    }
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 1;
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  std::printf("%.3f %.3f %ld\n", milliseconds(end) - milliseconds(start),
              milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime), usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
