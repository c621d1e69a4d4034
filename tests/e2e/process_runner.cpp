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
#include <utility>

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

// The ends of one standard stream: the child's, the harness's end of a pipe or socket, and the
// harness's own descriptor of a file that the child reads or writes.
struct StreamEnds {
  int child = -1;
  int parent = -1;
  int file = -1;
};

int make_temp_file() {
  std::string path = temp_path_template("e2e");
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
      ends.file = ::fcntl(ends.child, F_DUPFD_CLOEXEC, 3);
      if (ends.file < 0) break;
      return true;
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

// One run, in the steps the harness takes: the streams are set up, input meant for a file is
// written before the start, the child is started, then served (watched, fed and read) until it
// has ended and what it wrote is drained, and at last finished. A step that cannot be taken sets
// harness_failure and returns false, and the run goes no further.
class Run {
 public:
  explicit Run(const RunOptions& options)
      : options_(options),
        words_(options.command.empty() ? command_under_test() : options.command) {
    result_.gates_met.assign(options.input.size(), false);
  }
  ~Run() { release_all(); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunResult run() {
    if (open_streams() && write_input_file() && start_child()) {
      serve();
      finish();
    }
    release_all();
    return std::move(result_);
  }

 private:
  // What the feeder may do at one turn of the loop.
  enum class Feed { Wait, Write, StepSkipped };

  // Where the feeder is: the step, its repetition, the offset in its bytes, and when the wait for
  // its gate (or its pause) began.
  struct FeedPosition {
    std::size_t step = 0;
    std::size_t repeat = 0;
    std::size_t offset = 0;
    bool started = false;
    bool gate_decided = false;
    Clock::time_point wait_began{};
    Clock::time_point pause_until{};
  };

  bool open_streams() {
    const std::array<StreamKind, 3> kinds{options_.stdin_kind, options_.stdout_kind,
                                          options_.stderr_kind};
    for (std::size_t n = 0; n < 3; ++n) {
      if (!open_stream(kinds[n], n == 0, ends_[n], result_.harness_failure)) return false;
      StreamEnds& ends = ends_[n];
      if (options_.nonblocking_child_ends && ends.child >= 0 && ends.file < 0) {
        ::fcntl(ends.child, F_SETFL, ::fcntl(ends.child, F_GETFL) | O_NONBLOCK);
      }
    }
    return true;
  }

  // Input from a file is written before the start; the child reads it from the beginning.
  bool write_input_file() {
    int& file = ends_[0].file;
    if (file < 0) return true;
    for (std::size_t i = 0; i < options_.input.size(); ++i) {
      const FeedStep& step = options_.input[i];
      for (std::size_t r = 0; r < step.repeat; ++r) {
        if (!write_whole(file, step.bytes.data(), step.bytes.size())) {
          result_.harness_failure = "cannot write the input file";
          return false;
        }
        result_.input_accepted += step.bytes.size();
      }
      result_.gates_met[i] = true;
    }
    ::lseek(file, 0, SEEK_SET);
    result_.input_complete = true;
    close_fd(file);
    return true;
  }

  // Forks and execs the command; a failed exec comes back through a pipe of its own, which the
  // exec closes when it succeeds.
  bool start_child() {
    std::vector<char*> argv;
    for (auto& word : words_) argv.push_back(word.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      result_.harness_failure = "cannot create the exec report pipe";
      return false;
    }
    const std::array<int, 3> child_fds{ends_[0].child, ends_[1].child, ends_[2].child};
    pid_ = ::fork();
    if (pid_ < 0) {
      result_.harness_failure = std::string("fork: ") + std::strerror(errno);
      ::close(report[0]);
      ::close(report[1]);
      return false;
    }
    if (pid_ == 0) exec_child(child_fds, argv.data(), options_, report[1]);

    ::close(report[1]);
    for (auto& ends : ends_) close_fd(ends.child);
    int exec_errno = 0;
    ssize_t got;
    do {
      got = ::read(report[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
      result_.harness_failure = "cannot run " + words_[0] + ": " + std::strerror(exec_errno);
      ::waitpid(pid_, nullptr, 0);
      return false;
    }
    return true;
  }

  // Watches the child, feeds its input and reads its output and error pipes until it has ended
  // and they are drained.
  void serve() {
    int& input = ends_[0].parent;
    if (input >= 0) ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) | O_NONBLOCK);
    start_ = Clock::now();
    last_output_ = start_;
    feed_.wait_began = start_;
    feed_.pause_until = start_;

    for (;;) {
      const auto now = Clock::now();
      const bool ended = child_ended();
      if (!ended && watch_child(now)) continue;
      const Feed feed = next_feed(now);
      if (feed == Feed::StepSkipped) continue;
      bool want_write = feed == Feed::Write;
      if (ended) {
        // The child is gone: what it did not take of the input it never will.
        close_fd(input);
        want_write = false;
        if (drained(now)) {
          close_fd(ends_[1].parent);
          close_fd(ends_[2].parent);
          return;
        }
      }
      if (!wait_and_move(now, ended, want_write)) return;
    }
  }

  // Waits for the end not seen yet, and takes what went to files.
  void finish() {
    if (!child_ended()) {
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) note_end(status);
    }
    if (ends_[1].file >= 0) result_.out = read_whole_file(ends_[1].file);
    if (ends_[2].file >= 0) result_.err = read_whole_file(ends_[2].file);
    if (result_.signal != 0) drop_emulator_report(words_, result_.err);
  }

  bool child_ended() const { return result_.exited || result_.signal != 0; }

  void note_end(int status) {
    if (WIFEXITED(status)) {
      result_.exited = true;
      result_.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result_.signal = WTERMSIG(status);
    }
  }

  // Notes the child's end, or kills it once the run has taken too long: true when either
  // happened, and the loop looks again.
  bool watch_child(Clock::time_point now) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      note_end(status);
      exit_time_ = now;
      return true;
    }
    if (now >= start_ + options_.timeout) {
      result_.timed_out = true;
      ::kill(pid_, SIGKILL);
      return true;
    }
    return false;
  }

  bool gate_holds(const Gate& gate) const {
    switch (gate.kind) {
      case GateKind::None:
        return true;
      case GateKind::StdoutLines:
        return out_lines_ >= gate.count;
      case GateKind::StderrLines:
        return err_lines_ >= gate.count;
      case GateKind::StdoutClosed:
        return ends_[1].parent < 0;
      case GateKind::ChildExited:
        return child_ended();
    }
    return false;
  }

  // Decides the current step's gate and pause, and whether its bytes may be written now. The
  // input is closed once every step is written, but for a terminal's master, which stays open
  // until the child has ended: closing it hangs the terminal up, which drops what the child has
  // not read yet (a Ctrl-D among the steps ends the input).
  Feed next_feed(Clock::time_point now) {
    int& input = ends_[0].parent;
    if (input < 0) return Feed::Wait;
    if (feed_.step >= options_.input.size()) {
      if (options_.stdin_kind != StreamKind::Terminal) close_fd(input);
      result_.input_complete = true;
      return Feed::Wait;
    }
    const FeedStep& step = options_.input[feed_.step];
    if (!feed_.gate_decided) {
      const bool holds = gate_holds(step.gate);
      if (holds || now - feed_.wait_began >= options_.gate_timeout) {
        result_.gates_met[feed_.step] = holds;
        feed_.gate_decided = true;
        feed_.pause_until = now + step.pause;
      }
    }
    if (feed_.gate_decided && !feed_.started && now >= feed_.pause_until) feed_.started = true;
    if (!feed_.started) return Feed::Wait;
    if (step.repeat == 0 || step.bytes.empty()) {
      begin_next_step(now);
      return Feed::StepSkipped;
    }
    return Feed::Write;
  }

  void begin_next_step(Clock::time_point now) {
    ++feed_.step;
    feed_.repeat = 0;
    feed_.offset = 0;
    feed_.started = false;
    feed_.gate_decided = false;
    feed_.wait_began = now;
  }

  // Once the child has ended: whether the reading of its pipes is over (see drain_quiet).
  bool drained(Clock::time_point now) const {
    const bool closed = ends_[1].parent < 0 && ends_[2].parent < 0;
    return closed || now - std::max(exit_time_, last_output_) >= drain_quiet ||
           now - exit_time_ >= drain_limit;
  }

  // One wait for the streams that can move, then a write or a read on each that is ready. False
  // when the wait itself failed.
  bool wait_and_move(Clock::time_point now, bool ended, bool want_write) {
    // A slow consumer: nothing is read before its delay has passed, or the child has ended.
    const bool reading = ended || now - start_ >= options_.output_read_delay;
    // poll passes over the entries whose descriptor is negative.
    std::array<pollfd, 3> polled{
        pollfd{want_write ? ends_[0].parent : -1, POLLOUT, 0},
        pollfd{reading ? ends_[1].parent : -1, POLLIN, 0},
        pollfd{reading ? ends_[2].parent : -1, POLLIN, 0},
    };
    // A short timeout keeps the exit of the child, gates and pauses noticed promptly.
    const int ready = ::poll(polled.data(), polled.size(), 5);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) return true;

    if (polled[0].revents != 0) write_input();
    if (polled[1].revents != 0) {
      read_output(ends_[1].parent, result_.out, out_lines_);
      close_output_once_enough_read();
    }
    if (polled[2].revents != 0) read_output(ends_[2].parent, result_.err, err_lines_);
    return true;
  }

  // One write of the current step's bytes into the input pipe.
  void write_input() {
    int& input = ends_[0].parent;
    const FeedStep& step = options_.input[feed_.step];
    const std::size_t size = std::min(step.bytes.size() - feed_.offset, write_slice);
    ssize_t n = ::write(input, step.bytes.data() + feed_.offset, size);
    if (n > 0) {
      result_.input_accepted += static_cast<std::size_t>(n);
      feed_.offset += static_cast<std::size_t>(n);
      if (feed_.offset == step.bytes.size()) {
        feed_.offset = 0;
        if (++feed_.repeat == step.repeat) begin_next_step(Clock::now());
      }
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // EPIPE: the child closed its input or has ended.
      close_fd(input);
    }
  }

  void read_output(int& fd, std::string& text, std::size_t& lines) {
    ssize_t n = ::read(fd, block_.data(), block_.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      close_fd(fd);
      return;
    }
    text.append(block_.data(), static_cast<std::size_t>(n));
    lines += count_line_feeds(block_.data(), static_cast<std::size_t>(n));
    last_output_ = Clock::now();
  }

  void close_output_once_enough_read() {
    int& output = ends_[1].parent;
    if (output < 0 || !options_.close_stdout_after_lines ||
        out_lines_ < *options_.close_stdout_after_lines) {
      return;
    }
    if (options_.stdout_kind == StreamKind::Socket) {
      // Closed with bytes unread, a stream socket resets the connection; a write that waits for
      // room then fails with ECONNRESET, later ones with EPIPE.
      wait_until_writer_stalls(output, options_.gate_timeout);
    }
    close_fd(output);
  }

  void release_all() {
    for (auto& ends : ends_) {
      close_fd(ends.child);
      close_fd(ends.parent);
      close_fd(ends.file);
    }
  }

  const RunOptions& options_;
  std::vector<std::string> words_;
  RunResult result_;
  std::array<StreamEnds, 3> ends_{};
  pid_t pid_ = -1;
  Clock::time_point start_{};
  Clock::time_point exit_time_{};
  Clock::time_point last_output_{};
  std::size_t out_lines_ = 0;
  std::size_t err_lines_ = 0;
  FeedPosition feed_;
  std::array<char, 65536> block_{};
};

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

std::string temp_path_template(std::string_view what) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kestrilon-" +
         std::string(what) + "-XXXXXX";
}

RunResult run_process(const RunOptions& options) {
  // A write into a pipe whose reader has gone must come back as EPIPE, here and in the feeder,
  // not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  return Run(options).run();
}

}  // namespace kestrilon::e2e
