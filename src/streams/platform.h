// The narrow seam through which the stream code reaches the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// The three standard streams of the process.
enum class StandardStream { Input, Output, Error };

/// One synchronous read or write of a standard stream, and the words for the platform's errors.
/// The real implementation fetches the standard handle anew for every call; a test replaces the
/// whole object with a scripted fake.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Reads at most `buffer.size()` bytes from `stream` (which is Input). Returns the count, 0 at
  /// end of file, or the error with its class (a missing handle is InvalidHandle; one that is
  /// there but refuses the call is not).
  virtual Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) = 0;

  /// Writes a prefix of `bytes` to `stream` (Output or Error). Returns how many bytes were taken,
  /// possibly fewer than offered or 0, or the error with its class.
  virtual Result<std::size_t, StreamError> write(StandardStream stream,
                                                 std::span<const char> bytes) = 0;

  /// Waits, for as long as it takes, until `stream` is ready for the call that reported
  /// WouldBlock: a read for Input, a write otherwise. Returns once it is (or once the stream has
  /// failed, which the repeated call then reports), or the error of the wait itself. The
  /// stream's flags stay as they are: its file description may be shared with other processes.
  virtual Result<Done, StreamError> wait_until_ready(StandardStream stream) = 0;

  /// The platform's own message for the error `code`, as the platform gives it.
  virtual std::string error_message(std::int32_t code) const = 0;
};

/// The text form of `error`: a fixed error's message, or the platform's message for its code in
/// the form that platform_error_text gives it.
std::string to_text(const StreamError& error, const Platform& platform);

/// The platform of the running process (POSIX or Win32, chosen at build time), made on first use.
/// Making it sets the process up for the stream rules (on POSIX, SIGPIPE and SIGXFSZ are ignored).
Platform& system_platform();

}  // namespace kestrilon::streams
