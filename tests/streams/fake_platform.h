// A scripted stand-in for the operating system's standard streams, for in-process tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "streams/platform.h"
#include "streams/stream_error.h"

namespace kestrilon::streams {

/// Platform errors classed as the POSIX platform classes them, for scripts.
inline StreamError interrupted_error() {
  return StreamError::platform(4, StreamErrorKind::Interrupted);
}
inline StreamError invalid_handle_error() {
  return StreamError::platform(9, StreamErrorKind::InvalidHandle);
}
inline StreamError broken_pipe_error() {
  return StreamError::platform(32, StreamErrorKind::BrokenPipe);
}
inline StreamError no_space_error() {
  return StreamError::platform(28, StreamErrorKind::Other);
}
inline StreamError would_block_error() {
  return StreamError::platform(11, StreamErrorKind::WouldBlock);
}
inline StreamError not_found_error() {
  return StreamError::platform(2, StreamErrorKind::Other);
}

/// One write call as the fake saw it.
struct WriteCall {
  std::string offered;               ///< The bytes the caller offered.
  std::size_t taken = 0;             ///< How many of them were taken (0 when the call failed).
  std::optional<StreamError> error;  ///< The error the call reported, if any.
};

/// Reads follow a script of chunks, errors and ends of file; writes are recorded per stream and
/// can be made short, empty or failing at chosen calls. Not thread-safe; one per test.
class FakePlatform final : public Platform {
 public:
  /// Queues `bytes` for the input. A read takes as much of the front chunk as fits its buffer and
  /// never more than one chunk, so chunk edges are read edges.
  void add_input(std::string_view bytes);
  /// Queues one read that fails with `error`.
  void add_read_error(StreamError error);
  /// Queues one read that reports end of file. Once the script is used up, every read does.
  void add_end_of_input();
  /// The buffer size of every read call so far, in order (its size is the number of reads).
  const std::vector<std::size_t>& read_requests() const { return read_requests_; }

  /// Makes `name` a file whose reads give `bytes` as standard input's give a chunk; a later call
  /// for the same name adds a chunk. Each opening reads the file from its start. Opening a name
  /// that is not a file fails with not_found_error().
  void add_file(std::string_view name, std::string_view bytes);
  /// Queues one read of the file `name` that fails with `error`.
  void add_file_read_error(std::string_view name, StreamError error);
  /// Makes opening `name` fail with `error`.
  void fail_open(std::string_view name, StreamError error);
  /// Makes expand_wildcards(`pattern`) give `names`, as a platform whose shell passes wildcards on
  /// would; every other pattern gives none.
  void set_wildcard_matches(std::string_view pattern, std::vector<std::string> names);
  /// The name of every open_file call so far, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  /// How many of the files opened have not been closed.
  std::size_t files_open() const;

  /// Makes is_terminal(`stream`) give `terminal`; no stream is a terminal at first.
  void set_terminal(StandardStream stream, bool terminal);
  /// Makes input_is_output() give `same`; standard input is no output's file at first.
  void set_input_is_output(bool same) { input_is_output_ = same; }

  /// Makes every write to `stream` take at most `limit` bytes.
  void limit_writes(StandardStream stream, std::size_t limit);
  /// Makes the `call`-th write to `stream` (counted from 1, failed calls included) take 0 bytes.
  void take_zero_at(StandardStream stream, std::size_t call);
  /// Makes the `call`-th write to `stream` take at most `limit` bytes.
  void take_at_most_at(StandardStream stream, std::size_t call, std::size_t limit);
  /// Makes the `call`-th write to `stream` fail with `error`; with `from_then_on`, every later
  /// write to it as well.
  void fail_write_at(StandardStream stream, std::size_t call, StreamError error,
                     bool from_then_on = false);
  /// Every write call to `stream` so far, in order.
  const std::vector<WriteCall>& write_calls(StandardStream stream) const;
  /// The bytes offered by each write call to `stream`, in order.
  std::vector<std::string> offered(StandardStream stream) const;
  /// Everything taken by the writes to `stream`: what a reader of the stream would see.
  std::string written(StandardStream stream) const;

  /// The stream of every wait_until_ready call so far, in order. A wait is a test failure unless
  /// the last call on that stream reported WouldBlock, and so is a call on a stream whose last
  /// call reported WouldBlock without a wait since: a caller must wait, not spin.
  const std::vector<StandardStream>& waits() const { return waits_; }

  /// Makes error_message(`code`) give `message`; unknown codes give "fake error <code>".
  void set_error_message(std::int32_t code, std::string message);

  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override;
  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override;
  Result<Done, StreamError> wait_until_ready(StandardStream stream) override;
  std::string error_message(std::int32_t code) const override;
  bool is_terminal(StandardStream stream) override;
  bool input_is_output() override { return input_is_output_; }
  std::vector<std::string> expand_wildcards(std::string_view pattern) override;
  Result<FileHandle, StreamError> open_file(std::string_view name) override;
  Result<std::size_t, StreamError> read_file(FileHandle file, std::span<char> buffer) override;
  void close_file(FileHandle file) override;

 private:
  struct EndOfInput {};
  using ReadStep = std::variant<std::string, StreamError, EndOfInput>;
  using Script = std::deque<ReadStep>;

  // A file as scripted, or the error its opening gives.
  struct File {
    Script script;
    std::optional<StreamError> open_error;
  };
  // A file once opened: what is left of its script, and whether it is closed.
  struct OpenFile {
    Script script;
    bool closed = false;
  };

  // One read of `script` into `buffer`, on `stream` when it is a standard stream.
  Result<std::size_t, StreamError> read_script(Script& script, std::span<char> buffer);

  // A write fault: the error, or when `error` is empty, at most `limit` bytes taken.
  struct WriteFault {
    std::size_t call;
    std::optional<StreamError> error;
    bool from_then_on;
    std::size_t limit = 0;
  };

  struct Sink {
    std::size_t limit = static_cast<std::size_t>(-1);
    std::vector<WriteFault> faults;
    std::vector<WriteCall> calls;
  };

  Sink& sink(StandardStream stream);
  const Sink& sink(StandardStream stream) const;

  // Notes a call's outcome on `stream`: whether it reported WouldBlock, which calls for a wait.
  void note_outcome(StandardStream stream, const std::optional<StreamError>& error);
  void check_not_blocked(StandardStream stream) const;

  Script script_;
  std::map<std::string, File, std::less<>> files_;
  std::map<std::string, std::vector<std::string>, std::less<>> wildcard_matches_;
  std::vector<OpenFile> open_files_;
  std::vector<std::string> opened_;
  bool terminal_[3] = {false, false, false};
  bool input_is_output_ = false;
  std::vector<std::size_t> read_requests_;
  std::vector<StandardStream> waits_;
  bool blocked_[3] = {false, false, false};
  Sink output_;
  Sink error_;
  std::map<std::int32_t, std::string> messages_;
};

}  // namespace kestrilon::streams
