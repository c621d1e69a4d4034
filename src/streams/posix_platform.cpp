#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>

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

StreamError classify_errno(int code) {
  switch (code) {
    case EINTR:
      return StreamError::platform(code, StreamErrorKind::Interrupted);
    case EPIPE:
      return StreamError::platform(code, StreamErrorKind::BrokenPipe);
    case EBADF:
      return StreamError::platform(code, StreamErrorKind::InvalidHandle);
    default:
      return StreamError::platform(code, StreamErrorKind::Other);
  }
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
    // A write to a pipe whose reader has gone must fail with EPIPE, not end the process.
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
  }

  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override {
    const ssize_t count = ::read(descriptor_of(stream), buffer.data(), buffer.size());
    if (count < 0) return Failure{classify_errno(errno)};
    return static_cast<std::size_t>(count);
  }

  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override {
    const ssize_t count = ::write(descriptor_of(stream), bytes.data(), bytes.size());
    if (count < 0) return Failure{classify_errno(errno)};
    return static_cast<std::size_t>(count);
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
