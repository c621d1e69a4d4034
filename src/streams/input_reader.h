// Reading standard input line by line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "streams/growable_buffer.h"
#include "streams/platform.h"
#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// The bytes asked of the platform by every read. A console read converts at most 4096 UTF-16
/// units, 12288 bytes, so a console fills only part of it.
inline constexpr std::size_t kInputBufferSize = std::size_t{1} << 18;

/// Why read_until_line_feed gave no line: the stream's error and, for a line that is not UTF-8,
/// where in it the fault shows.
struct LineReadFailure {
  StreamError error;
  /// For a line whose bytes are not UTF-8: where its first ill-formed sequence starts among them,
  /// counted from 0. A console line with an unpaired surrogate, read as UTF-16, has no byte
  /// offset, and no other failure has one.
  std::optional<std::size_t> ill_formed_offset;

  /// A line that is not text is consumed whole and passed over; reading may go on after it. Every
  /// other failure ends the reading.
  bool skips_line() const { return error.kind() == StreamErrorKind::InvalidData; }
};

/// A reader of standard input, or of a file that the platform opened. Reads a block, hands over
/// each whole line where it lies in the block, and reads again only once no whole line is left: a
/// line that arrives alone is handed over at once, and the reader is never more than one block
/// ahead of its caller. The part of a line that the block's end cuts off moves to the front before
/// the next read, so that only a line across two blocks is copied. UTF-8 is checked for a few
/// kilobytes of whole lines at once; only when that check fails are those lines checked one by one,
/// to find the ill-formed ones.
class InputReader {
 public:
  /// Bytes after a line handed over that its caller may write over, until its next call.
  static constexpr std::size_t kLinePadding = GrowableBuffer::kPadding;

  /// Reads standard input, or `file` when one is given; the file stays the caller's to close.
  explicit InputReader(Platform& platform, std::optional<FileHandle> file = std::nullopt)
      : platform_(platform), file_(file) {}
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  /// The input's bytes up to and including the next line feed, or up to the end of input: a view
  /// into the reader's block, valid UTF-8, which the caller may change, along with the
  /// kLinePadding bytes after it, until the next call. Empty at the end of input. A line that is
  /// not UTF-8 is consumed and fails with FixedError::InvalidUtf8 and the offset of its first
  /// ill-formed byte, which wins over a read error met on the same line; that read error is then
  /// the result of the next call. The bytes of a line cut short by any other read error are
  /// consumed with it. End of file, a broken pipe and an invalid handle read as end of input;
  /// interrupted reads are repeated.
  Result<std::span<char>, LineReadFailure> read_until_line_feed();

  /// Whether a read has given a byte: false for an input that was empty, or closed, so far.
  bool gave_bytes() const { return gave_bytes_; }

 private:
  // One read into the free room after the held bytes; false with the error in `read_error`, or
  // with nothing there for the end of input.
  bool read_block(std::optional<StreamError>& read_error);
  // Whether the line [begin, end) of the block, which no part checked before covers, is UTF-8:
  // checked with the part of the block that it starts, or alone in a part whose check failed.
  bool is_text(std::size_t begin, std::size_t end);
  // Hands over the line [begin, end) of the block, or its failure if it is not UTF-8.
  Result<std::span<char>, LineReadFailure> hand_over(std::size_t begin, std::size_t end);

  Platform& platform_;
  std::optional<FileHandle> file_;
  // The bytes read and not yet handed over start at position_; a whole line ends at or before
  // whole_end_, the end of the last line feed read. Bytes before checked_end_ are known to be
  // UTF-8; the lines before failed_part_end_ are in a part whose check failed.
  GrowableBuffer block_;
  std::size_t position_ = 0;
  std::size_t whole_end_ = 0;
  std::size_t checked_end_ = 0;
  std::size_t failed_part_end_ = 0;
  // A copy of the bytes after the line last handed over (its padding, which the caller may write
  // over) and where they stand in the block: put back on the next call.
  std::array<char, kLinePadding> saved_padding_{};
  std::optional<std::size_t> saved_padding_at_;
  std::optional<StreamError> pending_error_;
  bool gave_bytes_ = false;
};

}  // namespace kestrilon::streams
