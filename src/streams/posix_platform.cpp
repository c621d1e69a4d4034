#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "streams/platform.h"

namespace kestrilon::streams {
namespace {

int descriptor_of(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      return STDERR_FILENO;
  }
  return -1;
}

// `descriptor` is the one the failed call was made on; `writing` tells which way it went.
StreamError classify_errno(int code, int descriptor, bool writing) {
  switch (code) {
    case EINTR:
      return StreamError::platform(code, StreamErrorKind::Interrupted);
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return StreamError::platform(code, StreamErrorKind::WouldBlock);
    case EPIPE:
      return StreamError::platform(code, StreamErrorKind::BrokenPipe);
    case ECONNRESET:
      // A stream socket whose reader closed it with bytes still unread reports the reset to a
      // write (the one waiting for room, or over TCP the next), and EPIPE only to the writes after
      // it: the consumer went away all the same. A reset met by a read is a failure of the input,
      // not its end.
      return StreamError::platform(code,
                                   writing ? StreamErrorKind::BrokenPipe : StreamErrorKind::Other);
    case EBADF:
      // EBADF means two things: no descriptor at all (`>&-`), which is a stream that is not
      // there, or a descriptor open in the other direction (`1</dev/null`), which is a stream
      // that fails and whose records or input would otherwise be lost without a word.
      if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
        return StreamError::platform(code, StreamErrorKind::InvalidHandle);
      }
      return StreamError::platform(code, StreamErrorKind::Other);
    default:
      return StreamError::platform(code, StreamErrorKind::Other);
  }
}

// Whether `descriptor` is a regular file that standard output or standard error writes to. Only
// a regular file grows with what is written to it; a terminal or /dev/null that the run reads and
// writes is no loop.
bool is_written_by_the_run(int descriptor) {
  struct stat input {};
  if (::fstat(descriptor, &input) != 0 || !S_ISREG(input.st_mode)) return false;
  for (const int output : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat written {};
    if (::fstat(output, &written) == 0 && written.st_dev == input.st_dev &&
        written.st_ino == input.st_ino) {
      return true;
    }
  }
  return false;
}

// One read of `descriptor`, a standard stream's or a file's.
Result<std::size_t, StreamError> read_descriptor(int descriptor, std::span<char> buffer) {
  const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
  if (count < 0) return Failure{classify_errno(errno, descriptor, false)};
  return static_cast<std::size_t>(count);
}

// strerror_r comes in two shapes: the XSI one returns a status and fills the buffer, the GNU one
// returns the message, which may or may not be in the buffer. Overloading on the result type
// picks whichever the C library declares.
[[maybe_unused]] const char* strerror_result(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_result(const char* message, const char*) {
  return message;
}

class PosixPlatform final : public Platform {
 public:
  PosixPlatform() {
    // A write to a pipe whose reader has gone must fail with EPIPE, and a write past the
    // file-size limit with EFBIG, rather than end the process: the first is how a consumer
    // leaves, the second a failure that must be reported.
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
    sigaction(SIGXFSZ, &action, nullptr);
  }

  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override {
    return read_descriptor(descriptor_of(stream), buffer);
  }

  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override {
    const int descriptor = descriptor_of(stream);
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count < 0) return Failure{classify_errno(errno, descriptor, true)};
    return static_cast<std::size_t>(count);
  }

  Result<Done, StreamError> wait_until_ready(StandardStream stream) override {
    const int descriptor = descriptor_of(stream);
    pollfd polled{descriptor,
                  static_cast<short>(stream == StandardStream::Input ? POLLIN : POLLOUT), 0};
    // No timeout: a blocking read or write would wait as long. Readiness includes the end of the
    // stream and its failure (POLLHUP, POLLERR), which the repeated call then reports.
    while (::poll(&polled, 1, -1) < 0) {
      if (errno != EINTR) return Failure{StreamError::platform(errno, StreamErrorKind::Other)};
    }
    return Done{};
  }

  bool is_terminal(StandardStream stream) override { return ::isatty(descriptor_of(stream)) == 1; }

  // The shell has expanded the wildcards already; a `*` left in a name is part of it.
  std::vector<std::string> expand_wildcards(std::string_view) override { return {}; }

  bool input_is_output() override { return is_written_by_the_run(STDIN_FILENO); }

  Result<FileHandle, StreamError> open_file(std::string_view name) override {
    // A name from the command line holds no zero byte.
    const std::string path(name);
    int descriptor = -1;
    for (;;) {
      // No O_NONBLOCK: a FIFO waits for its writer, as it does for any reader.
      descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (descriptor >= 0) break;
      if (errno != EINTR) return Failure{StreamError::platform(errno, StreamErrorKind::Other)};
    }
    // With a standard stream closed, open() hands out its descriptor, and the stream's writes
    // would go to this file (and fail there) instead of being the closed stream's quiet ones.
    if (descriptor <= STDERR_FILENO) {
      const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      const int code = errno;
      (void)::close(descriptor);
      if (moved < 0) return Failure{StreamError::platform(code, StreamErrorKind::Other)};
      descriptor = moved;
    }
    if (is_written_by_the_run(descriptor)) {
      (void)::close(descriptor);
      return Failure{StreamError::fixed(FixedError::InputIsOutput)};
    }
    return FileHandle{descriptor};
  }

  Result<std::size_t, StreamError> read_file(FileHandle file, std::span<char> buffer) override {
    return read_descriptor(static_cast<int>(file.value), buffer);
  }

  void close_file(FileHandle file) override {
    // Nothing was written, so a failed close loses nothing.
    (void)::close(static_cast<int>(file.value));
  }

  std::string error_message(std::int32_t code) const override {
    char buffer[256] = {};
    const char* text = strerror_result(strerror_r(code, buffer, sizeof buffer), buffer);
    if (text == nullptr) return "Unknown error " + std::to_string(code);
    return text;
  }
};

}  // namespace

Platform& system_platform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace kestrilon::streams
