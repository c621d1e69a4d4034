// Runs one command and reports its wall time and peak resident memory, for bench/run.py.
//
//   kestrilon_bench_timed_run REPORT COMMAND [ARGUMENT...]
//
// Writes "<wall ns> <peak resident KiB> <status>" to the file REPORT; the status is the exit
// status, or 128 plus the signal. The command inherits the standard streams.
//
// Peak memory is why this is a program of its own: the kernel counts into a child's peak the
// pages it had before exec, so a child spawned from the Python runner (by vfork or fork) would
// report the runner's own tens of megabytes. Forked from this small process, the child brings
// along only a few anonymous pages.

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::int64_t now_ns() {
  timespec stamp{};
  clock_gettime(CLOCK_MONOTONIC, &stamp);
  return std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: kestrilon_bench_timed_run REPORT COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const std::int64_t started = now_ns();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("timed run: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "timed run: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("timed run: wait4");
      return 2;
    }
  }
  const std::int64_t elapsed = now_ns() - started;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    std::perror("timed run: report");
    return 2;
  }
  std::fprintf(report, "%lld %ld %d\n", static_cast<long long>(elapsed), usage.ru_maxrss, code);
  return std::fclose(report) == 0 ? 0 : 2;
}
