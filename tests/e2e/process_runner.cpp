#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#ifndef KESTRILON_E2E_PROGRAM
#define KESTRILON_E2E_PROGRAM "kestrilon"
#endif
// The emulator a cross-built suite runs under, or nothing. It does not start the programs that
// the suite starts, so they are started through it as well.
#ifndef KESTRILON_TEST_EMULATOR
#define KESTRILON_TEST_EMULATOR ""
#endif

namespace kestrilon::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t write_slice = std::size_t{1} << 20;
// Once the child has gone, everything it wrote is already in the pipes; but something it
// started may hold the pipes open (wineserver does), so reading stops after a short quiet
// spell instead of waiting for the end of file, and after a longer spell in any case.
constexpr std::chrono::milliseconds drain_quiet{50};
constexpr std::chrono::milliseconds drain_limit{2000};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The two ends of one standard stream: the child's, and the harness's (for pipes and files).
struct StreamEnds {
  int child = -1;
  int parent = -1;
  bool parent_is_file = false;
};

int make_temp_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kestrilon-e2e-XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

bool write_whole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_whole_file(int fd) {
  std::string text;
  std::array<char, 65536> block{};
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block.data(), static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

// Opens the child's end of a stream; `is_input` tells the direction of a pipe.
bool open_stream(StreamKind kind, bool is_input, StreamEnds& ends, std::string& why) {
  switch (kind) {
    case StreamKind::Pipe:
    case StreamKind::BrokenPipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) break;
      ends.child = is_input ? fds[0] : fds[1];
      ends.parent = is_input ? fds[1] : fds[0];
      if (kind == StreamKind::BrokenPipe) close_fd(ends.parent);
      return true;
    }
    case StreamKind::Socket: {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) break;
      ends.child = fds[0];
      ends.parent = fds[1];
      // Little room for what the child writes, so that it soon waits for the harness to read.
      const int room = 4096;
      ::setsockopt(ends.child, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
      return true;
    }
    case StreamKind::File:
      ends.child = make_temp_file();
      if (ends.child < 0) break;
      ends.parent = ::fcntl(ends.child, F_DUPFD_CLOEXEC, 3);
      ends.parent_is_file = true;
      return ends.parent >= 0;
    case StreamKind::Closed:
      return true;
    case StreamKind::Directory:
      ends.child = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (ends.child < 0) break;
      return true;
    case StreamKind::DevFull:
      ends.child = ::open("/dev/full", O_RDWR | O_CLOEXEC);
      if (ends.child < 0) break;
      return true;
    case StreamKind::DevNull:
      ends.child = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (ends.child < 0) break;
      return true;
    case StreamKind::WrongWay:
      ends.child = ::open("/dev/null", (is_input ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
      if (ends.child < 0) break;
      return true;
    case StreamKind::Terminal: {
      // Lines typed at the master reach the child whole, as at a terminal (canonical mode); a
      // Ctrl-D (VEOF) at the start of a line ends its input. Without echo nothing waits unread
      // on the master's side.
      if (!is_input) break;
      ends.parent = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (ends.parent < 0 || ::grantpt(ends.parent) != 0 || ::unlockpt(ends.parent) != 0) break;
      const char* name = ::ptsname(ends.parent);
      if (name == nullptr) break;
      ends.child = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (ends.child < 0) break;
      termios mode{};
      if (::tcgetattr(ends.child, &mode) != 0) break;
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      mode.c_lflag |= ICANON;
      if (::tcsetattr(ends.child, TCSANOW, &mode) != 0) break;
      return true;
    }
  }
  why = std::string("cannot set up a stream: ") + std::strerror(errno);
  return false;
}

// Returns once the bytes that wait unread in the socket `fd` have not grown for a while, which
// tells that its writer waits for room, or once `limit` has passed.
void wait_until_writer_stalls(int fd, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds still{200};
  const auto give_up = Clock::now() + limit;
  int last = -1;
  auto since = Clock::now();
  while (Clock::now() < give_up) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) return;
    if (waiting != last) {
      last = waiting;
      since = Clock::now();
    } else if (waiting > 0 && Clock::now() - since >= still) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::size_t count_line_feeds(const char* data, std::size_t size) {
  return static_cast<std::size_t>(std::count(data, data + size, '\n'));
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const std::array<int, 3>& child_fds, char* const* argv,
                             const RunOptions& options, int report_fd) {
  // The harness ignores SIGPIPE, and an ignored signal stays ignored across exec: give the
  // child the default disposition back, or a program that forgets to ignore it would pass.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
  ::sigaction(SIGXFSZ, &action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // An abort must not spend time writing a core file.
  struct rlimit no_core {};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (options.address_space_limit) {
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(*options.address_space_limit);
    limit.rlim_max = limit.rlim_cur;
    ::setrlimit(RLIMIT_AS, &limit);
  }
  if (options.file_size_limit) {
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(*options.file_size_limit);
    limit.rlim_max = limit.rlim_cur;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  const bool drop = options.unprivileged && ::geteuid() == 0;
  if ((!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) ||
      (drop && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))) {
    const int code = errno;
    [[maybe_unused]] ssize_t ignored = ::write(report_fd, &code, sizeof code);
    ::_exit(127);
  }
  for (int n = 0; n < 3; ++n) {
    const int fd = child_fds[static_cast<std::size_t>(n)];
    if (fd >= 0) {
      ::dup2(fd, n);
    } else {
      ::close(n);
    }
  }
  ::execvp(argv[0], argv);
  const int code = errno;
  [[maybe_unused]] ssize_t ignored = ::write(report_fd, &code, sizeof code);
  ::_exit(127);
}

// qemu-user reports a signal that ends the program it runs with a line of its own on the error
// stream, which the program did not write.
void drop_emulator_report(const std::vector<std::string>& command, std::string& err) {
  if (!is_emulated(command) || err.empty() || err.back() != '\n') return;
  const std::size_t start = err.rfind('\n', err.size() - 2);
  const std::size_t line = start == std::string::npos ? 0 : start + 1;
  if (err.compare(line, 29, "qemu: uncaught target signal ") == 0) err.resize(line);
}

}  // namespace

bool is_emulated(const std::vector<std::string>& command) {
  return std::any_of(command.begin(), command.end(), [](const std::string& word) {
    return word.find("qemu-") != std::string::npos;
  });
}

std::vector<std::string> program_command(const std::string& program) {
  std::vector<std::string> command;
  std::istringstream words(KESTRILON_TEST_EMULATOR);
  for (std::string word; words >> word;) command.push_back(word);
  command.push_back(program);
  return command;
}

std::vector<std::string> command_under_test() {
  std::vector<std::string> command;
  if (const char* text = std::getenv("KESTRILON_COMMAND"); text != nullptr) {
    std::istringstream words(text);
    for (std::string word; words >> word;) command.push_back(word);
  }
  if (command.empty()) command = program_command(KESTRILON_E2E_PROGRAM);
  return command;
}

std::string describe(const RunResult& result) {
  std::ostringstream text;
  if (!result.harness_failure.empty()) {
    text << "harness failure: " << result.harness_failure;
    return text.str();
  }
  if (result.timed_out) text << "timed out and killed; ";
  if (result.exited) {
    text << "exit status " << result.exit_status;
  } else if (result.signal != 0) {
    text << "killed by signal " << result.signal << " (" << ::strsignal(result.signal) << ")";
  } else {
    text << "no end seen";
  }
  text << "; " << result.out.size() << " bytes of output; input accepted " << result.input_accepted
       << (result.input_complete ? " (complete)" : " (incomplete)");
  constexpr std::size_t shown = 600;
  text << "; stderr: \"" << result.err.substr(0, shown)
       << (result.err.size() > shown ? "...\"" : "\"");
  return text.str();
}

RunResult run_process(const RunOptions& options) {
  RunResult result;
  result.gates_met.assign(options.input.size(), false);

  // A write into a pipe whose reader has gone must come back as EPIPE, here and in the
  // feeder below, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);

  std::array<StreamEnds, 3> ends{};
  const std::array<StreamKind, 3> kinds{options.stdin_kind, options.stdout_kind,
                                        options.stderr_kind};
  auto release_all = [&ends] {
    for (auto& e : ends) {
      close_fd(e.child);
      close_fd(e.parent);
    }
  };
  for (std::size_t n = 0; n < 3; ++n) {
    if (!open_stream(kinds[n], n == 0, ends[n], result.harness_failure)) {
      release_all();
      return result;
    }
    if (options.nonblocking_child_ends && ends[n].child >= 0 && !ends[n].parent_is_file) {
      ::fcntl(ends[n].child, F_SETFL, ::fcntl(ends[n].child, F_GETFL) | O_NONBLOCK);
    }
  }

  // Input from a file is written before the start; the child reads it from the beginning.
  if (ends[0].parent_is_file) {
    for (std::size_t i = 0; i < options.input.size(); ++i) {
      const FeedStep& step = options.input[i];
      for (std::size_t r = 0; r < step.repeat; ++r) {
        if (!write_whole(ends[0].parent, step.bytes.data(), step.bytes.size())) {
          result.harness_failure = "cannot write the input file";
          release_all();
          return result;
        }
        result.input_accepted += step.bytes.size();
      }
      result.gates_met[i] = true;
    }
    ::lseek(ends[0].parent, 0, SEEK_SET);
    result.input_complete = true;
    close_fd(ends[0].parent);
  }

  std::vector<std::string> words = options.command;
  if (words.empty()) words = command_under_test();
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.harness_failure = "cannot create the exec report pipe";
    release_all();
    return result;
  }
  const std::array<int, 3> child_fds{ends[0].child, ends[1].child, ends[2].child};
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.harness_failure = std::string("fork: ") + std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    release_all();
    return result;
  }
  if (pid == 0) exec_child(child_fds, argv.data(), options, report[1]);

  ::close(report[1]);
  for (auto& e : ends) close_fd(e.child);
  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    result.harness_failure = "cannot run " + words[0] + ": " + std::strerror(exec_errno);
    ::waitpid(pid, nullptr, 0);
    release_all();
    return result;
  }

  int& in_fd = ends[0].parent;
  int& out_fd = ends[1].parent;
  int& err_fd = ends[2].parent;
  const bool out_is_file = ends[1].parent_is_file;
  const bool err_is_file = ends[2].parent_is_file;
  // Pipes are read while the child runs; files only once it has ended.
  int no_out_pipe = -1;
  int no_err_pipe = -1;
  int& out_read_fd = out_is_file ? no_out_pipe : out_fd;
  int& err_read_fd = err_is_file ? no_err_pipe : err_fd;
  if (in_fd >= 0) ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);

  std::size_t out_lines = 0;
  std::size_t err_lines = 0;
  const auto start = Clock::now();
  const auto deadline = start + options.timeout;
  Clock::time_point exit_time{};
  Clock::time_point last_output = start;

  // Feeder position: the step, its repetition, the offset in its bytes, and when the wait
  // for its gate (or its pause) began.
  std::size_t step_index = 0;
  std::size_t repeat_index = 0;
  std::size_t offset = 0;
  bool step_started = false;
  bool gate_decided = false;
  Clock::time_point wait_began = start;
  Clock::time_point pause_until = start;

  auto gate_holds = [&](const Gate& gate) {
    switch (gate.kind) {
      case GateKind::None:
        return true;
      case GateKind::StdoutLines:
        return out_lines >= gate.count;
      case GateKind::StderrLines:
        return err_lines >= gate.count;
      case GateKind::StdoutClosed:
        return out_read_fd < 0;
      case GateKind::ChildExited:
        return result.exited || result.signal != 0;
    }
    return false;
  };

  std::array<char, 65536> block{};
  auto read_into = [&block, &last_output](int& fd, std::string& text, std::size_t& lines) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      close_fd(fd);
      return;
    }
    text.append(block.data(), static_cast<std::size_t>(n));
    lines += count_line_feeds(block.data(), static_cast<std::size_t>(n));
    last_output = Clock::now();
  };

  for (;;) {
    const auto now = Clock::now();
    const bool ended = result.exited || result.signal != 0;
    if (!ended) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        if (WIFEXITED(status)) {
          result.exited = true;
          result.exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
          result.signal = WTERMSIG(status);
        }
        exit_time = now;
        continue;
      }
      if (now >= deadline) {
        result.timed_out = true;
        ::kill(pid, SIGKILL);
        continue;
      }
    }

    // Decide what the feeder may do now.
    bool want_write = false;
    if (in_fd >= 0) {
      if (step_index >= options.input.size()) {
        // A terminal's master stays open until the child has ended: closing it hangs the
        // terminal up, which drops what the child has not read yet. Ctrl-D ends the input.
        if (options.stdin_kind != StreamKind::Terminal) close_fd(in_fd);
        result.input_complete = true;
      } else {
        const FeedStep& step = options.input[step_index];
        if (!gate_decided) {
          const bool holds = gate_holds(step.gate);
          if (holds || now - wait_began >= options.gate_timeout) {
            result.gates_met[step_index] = holds;
            gate_decided = true;
            pause_until = now + step.pause;
          }
        }
        if (gate_decided && !step_started && now >= pause_until) step_started = true;
        if (step_started) {
          if (step.repeat == 0 || step.bytes.empty()) {
            ++step_index;
            repeat_index = 0;
            offset = 0;
            step_started = gate_decided = false;
            wait_began = now;
            continue;
          }
          want_write = true;
        }
      }
    }

    if (ended) {
      // The child is gone: what it did not take of the input it never will.
      close_fd(in_fd);
      want_write = false;
      const bool drained = out_read_fd < 0 && err_read_fd < 0;
      if (drained || now - std::max(exit_time, last_output) >= drain_quiet ||
          now - exit_time >= drain_limit) {
        close_fd(out_read_fd);
        close_fd(err_read_fd);
        break;
      }
    }

    std::array<pollfd, 3> polled{};
    nfds_t count = 0;
    int in_slot = -1;
    int out_slot = -1;
    int err_slot = -1;
    if (want_write) {
      in_slot = static_cast<int>(count);
      polled[count++] = pollfd{in_fd, POLLOUT, 0};
    }
    // A slow consumer: nothing is read before its delay has passed, or the child has ended.
    const bool reading = ended || now - start >= options.output_read_delay;
    if (out_read_fd >= 0 && reading) {
      out_slot = static_cast<int>(count);
      polled[count++] = pollfd{out_read_fd, POLLIN, 0};
    }
    if (err_read_fd >= 0 && reading) {
      err_slot = static_cast<int>(count);
      polled[count++] = pollfd{err_read_fd, POLLIN, 0};
    }
    // A short timeout keeps the exit of the child, gates and pauses noticed promptly.
    const int ready = ::poll(polled.data(), count, 5);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;

    if (in_slot >= 0 && polled[static_cast<std::size_t>(in_slot)].revents != 0) {
      const FeedStep& step = options.input[step_index];
      const std::size_t size = std::min(step.bytes.size() - offset, write_slice);
      ssize_t n = ::write(in_fd, step.bytes.data() + offset, size);
      if (n > 0) {
        result.input_accepted += static_cast<std::size_t>(n);
        offset += static_cast<std::size_t>(n);
        if (offset == step.bytes.size()) {
          offset = 0;
          if (++repeat_index == step.repeat) {
            ++step_index;
            repeat_index = 0;
            step_started = gate_decided = false;
            wait_began = Clock::now();
          }
        }
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // EPIPE: the child closed its input or has ended.
        close_fd(in_fd);
      }
    }
    if (out_slot >= 0 && polled[static_cast<std::size_t>(out_slot)].revents != 0) {
      read_into(out_read_fd, result.out, out_lines);
      if (out_read_fd >= 0 && options.close_stdout_after_lines &&
          out_lines >= *options.close_stdout_after_lines) {
        if (options.stdout_kind == StreamKind::Socket) {
          // Closed with bytes unread, a stream socket resets the connection; a write that waits
          // for room then fails with ECONNRESET, later ones with EPIPE.
          wait_until_writer_stalls(out_read_fd, options.gate_timeout);
        }
        close_fd(out_read_fd);
      }
    }
    if (err_slot >= 0 && polled[static_cast<std::size_t>(err_slot)].revents != 0) {
      read_into(err_read_fd, result.err, err_lines);
    }
  }

  if (!result.exited && result.signal == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid) {
      if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
      }
    }
  }
  if (out_is_file) result.out = read_whole_file(out_fd);
  if (err_is_file) result.err = read_whole_file(err_fd);
  release_all();
  if (result.signal != 0) drop_emulator_report(words, result.err);
  return result;
}

}  // namespace kestrilon::e2e
