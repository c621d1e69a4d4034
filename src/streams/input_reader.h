// Reading standard input line by line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "streams/line_buffer.h"
#include "streams/platform.h"
#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// The size of the input block; no read asks the platform for more.
inline constexpr std::size_t kInputBufferSize = 12288;

/// Why read_until_line_feed gave no line: the stream's error and, for a line that is not UTF-8,
/// where in it the fault shows.
struct ReadFailure {
  StreamError error;
  /// For a line whose bytes are not UTF-8: where its first ill-formed sequence starts among them,
  /// counted from 0. A console line with an unpaired surrogate, read as UTF-16, has no byte
  /// offset, and no other failure has one.
  std::optional<std::size_t> ill_formed_offset;

  /// A line that is not text is consumed whole and passed over; reading may go on after it. Every
  /// other failure ends the reading.
  bool skips_line() const { return error.kind() == StreamErrorKind::InvalidData; }
};

/// A reader of standard input, or of a file that the platform opened. Reads ahead at most one
/// block.
class InputReader {
 public:
  /// Reads standard input, or `file` when one is given; the file stays the caller's to close.
  explicit InputReader(Platform& platform, std::optional<FileHandle> file = std::nullopt)
      : platform_(platform), file_(file) {}
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  /// Appends to `line` the input's bytes up to and including the next line feed, or up to the end
  /// of input. Returns the number of bytes appended (0: end of input), or an error. On success the
  /// appended bytes are valid UTF-8; when they are not, `line` is cut back to its former length and
  /// the error is FixedError::InvalidUtf8 with the offset of the first ill-formed byte, which wins
  /// over a read error met on the same line; that read error is then the result of the next call.
  /// End of file, a broken pipe and an invalid handle read as end of input; interrupted reads are
  /// repeated.
  Result<std::size_t, ReadFailure> read_until_line_feed(LineBuffer& line);

 private:
  Platform& platform_;
  std::optional<FileHandle> file_;
  std::array<char, kInputBufferSize> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  std::optional<StreamError> pending_error_;
};

}  // namespace kestrilon::streams
