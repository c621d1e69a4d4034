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

 private:
  struct EndOfInput {};
  using ReadStep = std::variant<std::string, StreamError, EndOfInput>;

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

  std::deque<ReadStep> script_;
  std::vector<std::size_t> read_requests_;
  std::vector<StandardStream> waits_;
  bool blocked_[3] = {false, false, false};
  Sink output_;
  Sink error_;
  std::map<std::int32_t, std::string> messages_;
};

}  // namespace kestrilon::streams
