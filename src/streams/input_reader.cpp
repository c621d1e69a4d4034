#include "streams/input_reader.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "kernels/kernels.h"
#include "streams/platform_calls.h"

namespace kestrilon::streams {

Result<std::size_t, ReadFailure> InputReader::read_until_line_feed(LineBuffer& line) {
  if (pending_error_) {
    const StreamError error = *pending_error_;
    pending_error_.reset();
    return Failure{ReadFailure{error, std::nullopt}};
  }
  const std::size_t start = line.size();
  std::optional<StreamError> read_error;

  for (;;) {
    // Refill only once the block is used up: what is left of it after the last line feed is the
    // start of this line.
    if (position_ == filled_) {
      position_ = 0;
      filled_ = 0;
      auto got =
          file_ ? read_file_once(platform_, *file_, buffer_) : read_input_once(platform_, buffer_);
      if (!got) {
        read_error = got.error();
        break;
      }
      if (got.value() == 0) break;
      filled_ = got.value();
    }
    const char* available = buffer_.data() + position_;
    const std::size_t count = filled_ - position_;
    const void* found = std::memchr(available, '\n', count);
    if (found != nullptr) {
      const auto taken = static_cast<std::size_t>(static_cast<const char*>(found) - available) + 1;
      line.append(std::string_view(available, taken));
      position_ += taken;
      break;
    }
    line.append(std::string_view(available, count));
    position_ = filled_;
  }

  // Only this call's bytes are checked: a character split between two blocks is whole by now.
  // The bytes of an invalid line stay consumed, so a later call goes on after its line feed.
  if (!kernels::is_valid_utf8(line.view().substr(start))) {
    const std::size_t ill_formed_offset = kernels::valid_utf8_length(line.view().substr(start));
    line.truncate(start);
    // The read error is the next call's answer: the caller may skip the invalid line and read
    // on, and must not then take the rest of the cut line for a line of its own.
    pending_error_ = read_error;
    return Failure{ReadFailure{StreamError::fixed(FixedError::InvalidUtf8), ill_formed_offset}};
  }
  if (read_error) return Failure{ReadFailure{*read_error, std::nullopt}};
  return line.size() - start;
}

}  // namespace kestrilon::streams
