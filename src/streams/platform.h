// The narrow seam through which the stream code reaches the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// The three standard streams of the process.
enum class StandardStream { Input, Output, Error };

/// A file that open_file opened for reading; its value means something only to the platform that
/// gave it.
struct FileHandle {
  std::intptr_t value = -1;
};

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

  /// Whether `stream` is a terminal (on Windows, a console): someone may be typing at it.
  virtual bool is_terminal(StandardStream stream) = 0;

  /// The names of the files that the wildcards `*` and `?` in the last part of `pattern` (UTF-8,
  /// a FILE operand as the user gave it) match, each with the pattern's directory part as given,
  /// in the order they are to be read. Empty when the platform leaves wildcards to the shell (POSIX
  /// shells expand them before the program starts), when `pattern` holds none, and when nothing
  /// matches: the caller then takes `pattern` as a name.
  virtual std::vector<std::string> expand_wildcards(std::string_view pattern) = 0;

  /// Whether standard input is a regular file that standard output or standard error writes to,
  /// as open_file refuses such a file: a check that read it would read its own notices, without
  /// end.
  virtual bool input_is_output() = 0;

  /// Opens the file named `name` (UTF-8, a path as the user gave it) for reading, or gives the
  /// platform's error. Opening may succeed on something that cannot be read, a directory on POSIX;
  /// the first read then fails. A regular file that standard output or standard error writes to
  /// is not opened but refused with FixedError::InputIsOutput: reading it would read the run's own
  /// notices, without end. On POSIX the file never takes descriptor 0, 1 or 2, which stand for the
  /// standard streams even while closed.
  virtual Result<FileHandle, StreamError> open_file(std::string_view name) = 0;

  /// Reads at most `buffer.size()` bytes from `file`, as read() does for a standard stream: the
  /// count, 0 at end of file, or the error with its class. A file that is a console (`CON` on
  /// Windows) is read by the console's rules, as standard input at a console is.
  virtual Result<std::size_t, StreamError> read_file(FileHandle file, std::span<char> buffer) = 0;

  /// Closes a file that open_file gave; what reading it needed is let go.
  virtual void close_file(FileHandle file) = 0;
};

/// The text form of `error`: a fixed error's message, or the platform's message for its code in
/// the form that platform_error_text gives it.
std::string to_text(const StreamError& error, const Platform& platform);

#ifdef _WIN32
/// The arguments that a wide entry point was given, as UTF-8.
std::vector<std::string> utf8_arguments(std::span<wchar_t* const> arguments);
#endif

/// The platform of the running process (POSIX or Win32, chosen at build time), made on first use.
/// Making it sets the process up for the stream rules (on POSIX, SIGPIPE and SIGXFSZ are ignored).
Platform& system_platform();

}  // namespace kestrilon::streams
