#include "streams/input_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "kernels/kernels.h"
#include "streams/platform_calls.h"

namespace kestrilon::streams {
namespace {

// The lines of a block are checked as UTF-8 this many bytes at a time, whole lines each time: one
// check serves many lines, and where it fails, only the lines of that part are checked one by one.
constexpr std::size_t kCheckedPart = 16384;

}  // namespace

bool InputReader::read_block(std::optional<StreamError>& read_error) {
  // What is held is the start of the next line: it moves to the front, and a block grown by a
  // long line is given back once the line is done.
  block_.drop_front(position_);
  whole_end_ = 0;
  checked_end_ = 0;
  failed_part_end_ = 0;
  position_ = 0;
  block_.reserve_more(kInputBufferSize);
  const std::size_t held = block_.size();
  const std::span<char> room(block_.tail(), kInputBufferSize);
  auto got = file_ ? read_file_once(platform_, *file_, room) : read_input_once(platform_, room);
  if (!got) {
    read_error = got.error();
    return false;
  }
  if (got.value() == 0) return false;
  gave_bytes_ = true;
  block_.commit(got.value());
  // A block with no line feed (a part of a long line) is passed over at memchr's speed; in any
  // other the last line feed is near the end, where the backward scan starts.
  const void* first = std::memchr(block_.data() + held, '\n', got.value());
  if (first != nullptr) {
    const char* last = kernels::find_last_line_feed(static_cast<const char*>(first), block_.tail());
    whole_end_ = static_cast<std::size_t>(last - block_.data()) + 1;
  }
  return true;
}

bool InputReader::is_text(std::size_t begin, std::size_t end) {
  if (end > failed_part_end_ && end <= whole_end_) {
    // A part from this line on: whole lines, up to the first line feed at least kCheckedPart bytes
    // on, or to the last one read.
    const std::size_t from = std::max(begin + kCheckedPart, end) - 1;
    std::size_t part_end = whole_end_;
    if (from < whole_end_) {
      const void* found = std::memchr(block_.data() + from, '\n', whole_end_ - from);
      part_end = static_cast<std::size_t>(static_cast<const char*>(found) - block_.data()) + 1;
    }
    if (kernels::is_valid_utf8(std::string_view(block_.data() + begin, part_end - begin))) {
      checked_end_ = part_end;
      return true;
    }
    failed_part_end_ = part_end;
  }
  return kernels::is_valid_utf8(std::string_view(block_.data() + begin, end - begin));
}

Result<std::span<char>, LineReadFailure> InputReader::hand_over(std::size_t begin,
                                                                std::size_t end) {
  position_ = end;
  const std::string_view bytes(block_.data() + begin, end - begin);
  // The bytes of an invalid line stay consumed, so the next call goes on after it.
  if (end > checked_end_ && !is_text(begin, end)) {
    return Failure{LineReadFailure{StreamError::fixed(FixedError::InvalidUtf8),
                                   kernels::valid_utf8_length(bytes)}};
  }
  std::memcpy(saved_padding_.data(), block_.data() + end, kLinePadding);
  saved_padding_at_ = end;
  return std::span<char>(block_.data() + begin, end - begin);
}

Result<std::span<char>, LineReadFailure> InputReader::read_until_line_feed() {
  if (saved_padding_at_) {
    std::memcpy(block_.data() + *saved_padding_at_, saved_padding_.data(), kLinePadding);
    saved_padding_at_.reset();
  }
  if (pending_error_) {
    const StreamError error = *pending_error_;
    pending_error_.reset();
    return Failure{LineReadFailure{error, std::nullopt}};
  }
  std::optional<StreamError> read_error;
  for (;;) {
    if (position_ < whole_end_) {
      const void* found = std::memchr(block_.data() + position_, '\n', whole_end_ - position_);
      const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - block_.data());
      return hand_over(position_, end + 1);
    }
    if (!read_block(read_error)) break;
  }
  // The end of input or a read error: what is held is a last line without a line feed.
  const std::size_t begin = position_;
  const std::size_t end = block_.size();
  if (begin == end) {
    if (read_error) return Failure{LineReadFailure{*read_error, std::nullopt}};
    return std::span<char>();
  }
  auto line = hand_over(begin, end);
  if (!line) {
    // The read error is the next call's answer: the caller may skip the invalid line and read
    // on, and must not then take the rest of the cut line for a line of its own.
    pending_error_ = read_error;
    return line;
  }
  if (read_error) return Failure{LineReadFailure{*read_error, std::nullopt}};
  return line;
}

}  // namespace kestrilon::streams
