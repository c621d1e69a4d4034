// Writing standard output (line-buffered) and standard error (unbuffered).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "streams/platform.h"
#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// The capacity of the output writer's buffer (not a GrowableBuffer: it never grows).
inline constexpr std::size_t kOutputBufferSize = 1024;

/// A line that the output writer can take whole or in pieces (a record line, say): a length its
/// text cannot be shorter than, that text rendered whole (valid until the next render), and the
/// same text handed to a `put(std::string_view) -> bool` in pieces, stopping when `put` fails.
template <class Line>
concept LineSource = requires(const Line& line, bool (&put)(std::string_view)) {
  { line.size_lower_bound() } -> std::same_as<std::size_t>;
  { line.render() } -> std::same_as<std::string_view>;
  { line.pieces(put) } -> std::same_as<bool>;
};

/// The one writer of standard output. A line of at most 1024 bytes, its line feed included, reaches
/// the platform in one write at the moment its line feed is handed over; a longer line in several
/// writes, in order. Text after the last line feed waits for a later line feed or a flush. A
/// missing or invalid output handle is a sink whose writes succeed without effect.
class OutputWriter {
 public:
  explicit OutputWriter(Platform& platform) : platform_(platform) {}
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  /// Hands all of `bytes` to the writer under the line-buffering rule.
  Result<Done, StreamError> write_all(std::string_view bytes) {
    // The common case, a piece of a record that fits the buffer and holds no line feed, is just
    // copied; the full rule in write_all_slow does the same for it.
    if (bytes.size() < kOutputBufferSize - filled_ &&
        (filled_ == 0 || buffer_[filled_ - 1] != '\n') &&
        std::memchr(bytes.data(), '\n', bytes.size()) == nullptr) {
      if (!bytes.empty()) std::memcpy(buffer_.data() + filled_, bytes.data(), bytes.size());
      filled_ += bytes.size();
      return Done{};
    }
    return write_all_slow(bytes);
  }
  /// Hands over `text` and a line feed, exactly as write_all(text) and write_all("\n") would.
  /// A line that fits the empty buffer is put together there and goes out in one write.
  Result<Done, StreamError> write_line(std::string_view text) {
    // An empty text leaves the line feed alone, which write_all sends past the buffer.
    if (filled_ == 0 && !text.empty() && text.size() < kOutputBufferSize &&
        std::memchr(text.data(), '\n', text.size()) == nullptr) {
      std::memcpy(buffer_.data(), text.data(), text.size());
      buffer_[text.size()] = '\n';
      filled_ = text.size() + 1;
      return flush_buffer();
    }
    auto written = write_all(text);
    if (!written) return written;
    return write_all("\n");
  }
  /// Hands over `line` and a line feed, exactly as write_line(its text) would, choosing how: a
  /// line that fits the room left in the buffer is rendered and handed over whole, which costs one
  /// copy instead of a call per piece and reaches the platform in one write; one that cannot fit
  /// goes out piece by piece, which decides where its writes fall, and is never rendered, which
  /// would only copy a long text again.
  template <LineSource Line>
  Result<Done, StreamError> write_line_from(const Line& line);
  /// Writes out everything the writer holds.
  Result<Done, StreamError> flush() {
    if (filled_ == 0) return Done{};
    return flush_buffer();
  }
  /// How many bytes wait in the buffer: what a failed write left behind, for the checks of it.
  std::size_t buffered() const { return filled_; }

 private:
  Result<Done, StreamError> write_all_slow(std::string_view bytes);
  Result<Done, StreamError> buffer_write_all(std::string_view bytes);
  Result<Done, StreamError> flush_buffer();

  Platform& platform_;
  std::array<char, kOutputBufferSize> buffer_;
  std::size_t filled_ = 0;
};

/// Writes a text that arrives in pieces through `out.write_all`, in order, and stops at the first
/// failure. `emit` is called with a function `put(std::string_view) -> bool` and calls it once per
/// piece; `put` returns false after a failure, and `emit` should then stop.
template <class Emit>
Result<Done, StreamError> write_pieces(OutputWriter& out, Emit&& emit) {
  std::optional<StreamError> failure;
  emit([&](std::string_view piece) {
    if (failure) return false;
    auto written = out.write_all(piece);
    if (!written) failure = written.error();
    return !failure;
  });
  if (failure) return Failure{*failure};
  return Done{};
}

template <LineSource Line>
Result<Done, StreamError> OutputWriter::write_line_from(const Line& line) {
  const std::size_t room = kOutputBufferSize - filled_;
  if (line.size_lower_bound() < room) {
    const std::string_view whole = line.render();
    if (whole.size() < room) return write_line(whole);
  }
  return write_pieces(*this, [&](auto&& put) {
    if (line.pieces(put)) put("\n");
  });
}

/// The one writer of standard error: no buffer, every piece straight to the platform. A missing or
/// invalid error handle makes writes succeed without effect.
class ErrorWriter {
 public:
  explicit ErrorWriter(Platform& platform) : platform_(platform) {}
  ErrorWriter(const ErrorWriter&) = delete;
  ErrorWriter& operator=(const ErrorWriter&) = delete;

  /// Writes all of `bytes` straight to the platform.
  Result<Done, StreamError> write_all(std::string_view bytes);
  Platform& platform() const { return platform_; }

 private:
  Platform& platform_;
};

/// The run must stop: a notice could not be written and the fatal report has been made.
struct FatalStop {};

/// Puts the pieces together and writes them straight to the error stream as one text, in one
/// write unless the platform takes only part of it. If that fails, the fatal report (naming the
/// thread "main", with the line "failed printing to stderr: " and the error's text form) is written
/// with its own failure ignored, and FatalStop is returned: the caller must then end the process
/// with status 101.
Result<Done, FatalStop> print_to_stderr(ErrorWriter& err, std::span<const std::string_view> pieces);

}  // namespace kestrilon::streams
