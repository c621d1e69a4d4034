// Latency of one event: starts a command on two pipes, writes one event line at a time and times
// each line from the write until the fourth record has been read back.
//
//   kestrilon_latency_probe [--iterations N] [--warmup N] [--cpu N] [--line TEXT] [--label NAME]
//                           [--tsv] -- COMMAND [ARGUMENT...]
//
// --cpu N pins the probe, and so the command it starts, to CPU N (what `taskset -c N` does), so
// that every line costs the two processes' switches on one CPU instead of a wake-up on another.
// The first --warmup lines are not counted: they cover the command's start and its first page
// faults. Prints p50, p90, p99 and the largest time in microseconds; with --tsv one line of
// label, iterations, p50, p90, p99, max.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kDefaultLine =
    R"({"type":"event","envelope":"Hello team,\nthe build is green \u2014 caf\u00e9 at ten.","id":7})";
constexpr std::string_view kLastRecord = "{\"commit\":true}\n";
constexpr int kReplyTimeoutMs = 10000;
constexpr int kRecordsPerEvent = 4;

struct Options {
  std::size_t iterations = 5000;
  std::size_t warmup = 200;
  int cpu = -1;
  std::string line{kDefaultLine};
  std::string label;
  bool tsv = false;
  char** command = nullptr;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "latency probe: %s\n", what);
  std::exit(2);
}

[[noreturn]] void fail_system(const char* what) {
  std::fprintf(stderr, "latency probe: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

std::size_t parse_count(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') fail("expected a number");
  return static_cast<std::size_t>(value);
}

Options parse_options(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--") {
      ++i;
      break;
    }
    if (!has_value && arg != "--tsv") fail("an option lacks its value");
    if (arg == "--iterations") {
      options.iterations = parse_count(argv[++i]);
    } else if (arg == "--warmup") {
      options.warmup = parse_count(argv[++i]);
    } else if (arg == "--cpu") {
      options.cpu = static_cast<int>(parse_count(argv[++i]));
    } else if (arg == "--line") {
      options.line = argv[++i];
    } else if (arg == "--label") {
      options.label = argv[++i];
    } else if (arg == "--tsv") {
      options.tsv = true;
    } else {
      fail("unknown option; usage: kestrilon_latency_probe [options] -- COMMAND [ARGUMENT...]");
    }
  }
  if (i >= argc) fail("no command given after --");
  if (options.iterations == 0) fail("--iterations must be at least 1");
  options.command = argv + i;
  if (options.label.empty()) options.label = argv[i];
  return options;
}

std::int64_t now_ns() {
  timespec stamp{};
  clock_gettime(CLOCK_MONOTONIC, &stamp);
  return std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
}

void pin_to_cpu(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<std::size_t>(cpu), &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) fail_system("cannot pin to the CPU");
}

struct Child {
  pid_t pid = -1;
  int input = -1;   // the command's standard input, written by the probe
  int output = -1;  // the command's standard output, read by the probe
};

Child start(char** command) {
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) fail_system("pipe");
  const pid_t pid = fork();
  if (pid < 0) fail_system("fork");
  if (pid == 0) {
    if (dup2(to_child[0], 0) < 0 || dup2(from_child[1], 1) < 0) _exit(127);
    execvp(command[0], command);
    std::fprintf(stderr, "latency probe: cannot run %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  return Child{pid, to_child[1], from_child[0]};
}

void write_line(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_system("writing to the command");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads until four line feeds have come back, and checks that the last record is the commit.
void read_records(int fd, std::string& reply) {
  reply.clear();
  int records = 0;
  char block[4096];
  while (records < kRecordsPerEvent) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kReplyTimeoutMs);
    if (polled < 0) {
      if (errno == EINTR) continue;
      fail_system("poll");
    }
    if (polled == 0) fail("no reply within 10 s: does the command flush its records?");
    const ssize_t count = read(fd, block, sizeof block);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail_system("reading from the command");
    }
    if (count == 0) fail("the command closed its output before the fourth record");
    const std::string_view got(block, static_cast<std::size_t>(count));
    records += static_cast<int>(std::count(got.begin(), got.end(), '\n'));
    reply.append(got);
  }
  if (records != kRecordsPerEvent || !reply.ends_with(kLastRecord)) {
    fail("the reply is not four records ending in the commit record");
  }
}

double percentile_us(const std::vector<std::int64_t>& sorted, double percent) {
  const auto rank =
      static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
  const std::size_t index = rank == 0 ? 0 : rank - 1;
  return static_cast<double>(sorted[std::min(index, sorted.size() - 1)]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  if (options.cpu >= 0) pin_to_cpu(options.cpu);
  const Child child = start(options.command);
  const std::string line = options.line + "\n";
  std::vector<std::int64_t> times;
  times.reserve(options.iterations);
  std::string reply;
  for (std::size_t i = 0; i < options.warmup + options.iterations; ++i) {
    const std::int64_t started = now_ns();
    write_line(child.input, line);
    read_records(child.output, reply);
    const std::int64_t finished = now_ns();
    if (i >= options.warmup) times.push_back(finished - started);
  }
  close(child.input);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(child.output);
  std::sort(times.begin(), times.end());
  const double p50 = percentile_us(times, 50);
  const double p90 = percentile_us(times, 90);
  const double p99 = percentile_us(times, 99);
  const double largest = static_cast<double>(times.back()) / 1000.0;
  if (options.tsv) {
    std::printf("%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\n", options.label.c_str(), times.size(), p50, p90,
                p99, largest);
  } else {
    std::printf("%-12s %zu lines  p50 %.2f us  p90 %.2f us  p99 %.2f us  max %.2f us\n",
                options.label.c_str(), times.size(), p50, p90, p99, largest);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
