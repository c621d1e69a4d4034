// An owned, growable byte string for one input line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kestrilon::streams {

/// Bytes of one input line. Grows in place where the allocator can (a huge line is not copied on
/// every doubling) and ends the process with the out-of-memory report when it cannot grow.
class LineBuffer {
 public:
  /// Bytes past the end of the contents, once there are any, that belong to the buffer and that
  /// its user may write over: a reader can end the line there and read it in whole blocks.
  static constexpr std::size_t kPadding = 16;

  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer();

  /// Appends `bytes` at the end.
  void append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) return append_growing(bytes);
    // An empty view may carry a null pointer, which memcpy must not see.
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  /// Cuts the contents back to their first `size` bytes (`size` <= size()).
  void truncate(std::size_t size) { size_ = size; }
  /// Empties the buffer; a capacity grown by an unusually long line is given back.
  void clear();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_; }
  /// The bytes, for changing them in place.
  char* data() { return data_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void append_growing(std::string_view bytes);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kestrilon::streams
