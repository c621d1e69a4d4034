// The buffer that action records are rendered into before they are handed to the output.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace kestrilon::translator {

/// The capacity a RecordBuffer keeps between records (see clear_and_trim).
inline constexpr std::size_t kKeptRecordCapacity = std::size_t{1} << 20;

/// A growable byte buffer that is filled again for each text (a record being rendered, say): its
/// capacity stays, so after the first few texts appending never allocates.
class RecordBuffer {
 public:
  RecordBuffer() = default;
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;

  /// Empties the buffer and gives back a capacity above `keep` bytes, so that one huge string
  /// does not hold its memory for the rest of the run.
  void clear_and_trim(std::size_t keep) {
    size_ = 0;
    if (capacity_ > keep) {
      data_.reset();
      capacity_ = 0;
    }
  }
  /// Makes room for `extra` more bytes.
  void reserve_more(std::size_t extra) {
    if (capacity_ - size_ < extra) grow(size_ + extra);
  }
  void append(const char* bytes, std::size_t count) {
    reserve_more(count);
    std::memcpy(data_.get() + size_, bytes, count);
    size_ += count;
  }
  std::string_view view() const { return {data_.get(), size_}; }
  /// Where the next byte goes; writing there is allowed within the room reserve_more made.
  char* tail() { return data_.get() + size_; }
  /// Counts `count` bytes written at tail() as appended.
  void commit(std::size_t count) { size_ += count; }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ == 0 ? 64 : capacity_;
    while (capacity < needed) capacity *= 2;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kestrilon::translator
