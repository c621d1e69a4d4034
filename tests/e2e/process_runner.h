// Runs a command as a real child process with chosen standard streams, feeds its input and
// collects what it writes, so that the end-to-end tests see exactly what a user of the
// program would see: bytes, exit status or signal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrilon::e2e {

/// What one standard stream of the child is connected to.
enum class StreamKind {
  Pipe,        // a pipe to or from the harness
  File,        // an unlinked regular file: input prepared in advance, output read back at the end
  BrokenPipe,  // a pipe whose other end the harness closed before the start (writes fail)
  Closed,      // no descriptor at all
  Directory,   // a directory opened read-only
  DevFull,     // /dev/full
  DevNull,     // /dev/null
  WrongWay,    // /dev/null opened the other way round: input for writing only, output for reading
  Socket,      // a Unix stream socket to or from the harness, used as a pipe would be
  Terminal,    // input only: a pseudo-terminal without echo, typed at by the harness
};

/// What the feeder waits for before it writes the next step of the input.
enum class GateKind { None, StdoutLines, StderrLines, StdoutClosed, ChildExited };

/// A condition of the run; `count` is the number of line feeds for the two line gates.
struct Gate {
  GateKind kind = GateKind::None;
  std::size_t count = 0;
};

/// One piece of input: once `gate` holds (or its wait ran out) and `pause` has passed,
/// `bytes` is written `repeat` times in a row.
struct FeedStep {
  std::string bytes;
  std::size_t repeat = 1;
  Gate gate{};
  std::chrono::milliseconds pause{0};
};

/// Everything that describes one run.
struct RunOptions {
  std::vector<std::string> command;
  // The child's working directory; the harness's when empty.
  std::string working_directory;
  // When the harness runs as root, the child runs as the user and group nobody (65534), whom a
  // file's permissions bind.
  bool unprivileged = false;
  StreamKind stdin_kind = StreamKind::Pipe;
  StreamKind stdout_kind = StreamKind::Pipe;
  StreamKind stderr_kind = StreamKind::Pipe;
  // Fed in order through a pipe, or written into the file beforehand (gates and pauses then
  // play no part).
  std::vector<FeedStep> input;
  // The harness closes its end of the output pipe as soon as it has read this many lines; its end
  // of an output socket it closes once the child has written so much more that it waits for room,
  // with those bytes unread, which resets the connection.
  std::optional<std::size_t> close_stdout_after_lines;
  // The child's ends of its pipes and sockets are non-blocking (O_NONBLOCK on the file
  // descriptions that only the child holds).
  bool nonblocking_child_ends = false;
  // The harness starts reading the output and error streams only this long after the start, as
  // a slow consumer would.
  std::chrono::milliseconds output_read_delay{0};
  // RLIMIT_AS of the child, in bytes.
  std::optional<std::uint64_t> address_space_limit;
  // RLIMIT_FSIZE of the child, in bytes.
  std::optional<std::uint64_t> file_size_limit;
  std::chrono::milliseconds timeout{20000};
  std::chrono::milliseconds gate_timeout{5000};
};

/// What a run produced.
struct RunResult {
  std::string out;  // bytes read from the output pipe or file
  std::string err;  // bytes read from the error pipe or file
  bool exited = false;
  int exit_status = -1;
  int signal = 0;  // the signal that ended the child, 0 when it exited
  bool timed_out = false;
  std::size_t input_accepted = 0;  // bytes of input that the input pipe or file took
  bool input_complete = false;     // every step was written and the pipe closed
  std::vector<bool> gates_met;     // one per input step: its gate held before its wait ran out
  std::string harness_failure;     // set when the child could not be started
};

/// Starts `options.command`, feeds its input, collects its output and waits for its end
/// (killing it after `options.timeout`).
RunResult run_process(const RunOptions& options);

/// The command that runs a program of this build: the program itself, or the emulator that this
/// suite runs under followed by the program.
std::vector<std::string> program_command(const std::string& program);

/// True when `command` runs its program under qemu-user.
bool is_emulated(const std::vector<std::string>& command);

/// The command under test: KESTRILON_COMMAND split at white space, else the built program.
std::vector<std::string> command_under_test();

/// A short account of how a run ended and what it wrote to the error stream, for messages.
std::string describe(const RunResult& result);

/// The template for mkstemp or mkdtemp of a test's file or directory: `kestrilon-<what>-XXXXXX`
/// in $TMPDIR, or in /tmp when that is unset or empty.
std::string temp_path_template(std::string_view what);

}  // namespace kestrilon::e2e
