// An owned, growable byte string with padding after it: the input reader's block, or a record line
// as it is rendered.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kestrilon::streams {

/// Bytes filled again and again (a block of input, a record line): its capacity stays, so after
/// the first few fills appending never allocates. Grows in place where the allocator can (a huge
/// line is not copied on every doubling) and ends the process with the out-of-memory report when it
/// cannot grow.
class GrowableBuffer {
 public:
  /// Bytes past the end of the contents, once there are any, that belong to the buffer and that
  /// its user may write over: a reader can end the line there and read it in whole blocks.
  static constexpr std::size_t kPadding = 16;

  GrowableBuffer() = default;
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;
  ~GrowableBuffer();

  /// Appends `bytes` at the end.
  void append(std::string_view bytes) {
    reserve_more(bytes.size());
    // An empty view may carry a null pointer, which memcpy must not see.
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  /// Makes room for `extra` more bytes at tail().
  void reserve_more(std::size_t extra) {
    if (extra > capacity_ - size_) grow(extra);
  }
  /// Where the next byte goes; writing there is allowed within the room reserve_more made.
  char* tail() { return data_ + size_; }
  /// Counts `count` bytes written at tail() as appended.
  void commit(std::size_t count) { size_ += count; }
  /// Empties the buffer; a capacity grown by an unusually long line is given back, so that one
  /// huge line does not hold its memory for the rest of the run.
  void clear();
  /// Removes the first `count` bytes (`count` <= size()), moving the rest to the front. As with
  /// clear(), a capacity grown by a long line is given back once what is left is small again.
  void drop_front(std::size_t count);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_; }
  /// The bytes, for changing them in place.
  char* data() { return data_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow(std::size_t extra);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kestrilon::streams
