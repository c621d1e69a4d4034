#include "streams/growable_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "streams/out_of_memory.h"

namespace kestrilon::streams {
namespace {

// Room for a typical record line without a second allocation.
constexpr std::size_t kInitialCapacity = 256;

// A buffer grown beyond this by one long line is given back when it is cleared, so that memory
// stays flat after a huge line instead of holding its peak for the rest of the run.
constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;

constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max() - GrowableBuffer::kPadding;

// The capacity that holds `required` bytes: at least double the old one, so that a long line
// costs a logarithmic number of reallocations.
std::size_t grown_capacity(std::size_t capacity, std::size_t required) {
  std::size_t grown = capacity < kInitialCapacity ? kInitialCapacity : capacity;
  while (grown < required) {
    if (grown > kMaxSize / 2) return required;
    grown *= 2;
  }
  return grown;
}

}  // namespace

GrowableBuffer::~GrowableBuffer() {
  std::free(data_);
}

void GrowableBuffer::grow(std::size_t extra) {
  if (extra > kMaxSize - size_) report_out_of_memory(kMaxSize);
  const std::size_t capacity = grown_capacity(capacity_, size_ + extra);
  // realloc, unlike new + copy, lets the allocator move the pages of a large block instead of
  // copying its bytes.
  void* grown = std::realloc(data_, capacity + kPadding);
  if (grown == nullptr) report_out_of_memory(capacity + kPadding);
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void GrowableBuffer::drop_front(std::size_t count) {
  const std::size_t kept = size_ - count;
  if (capacity_ > kKeptCapacity && kept <= kKeptCapacity / 2) {
    const std::size_t capacity = grown_capacity(0, kept);
    char* smaller = static_cast<char*>(std::malloc(capacity + kPadding));
    if (smaller == nullptr) report_out_of_memory(capacity + kPadding);
    if (kept > 0) std::memcpy(smaller, data_ + count, kept);
    std::free(data_);
    data_ = smaller;
    capacity_ = capacity;
  } else if (count > 0 && kept > 0) {
    std::memmove(data_, data_ + count, kept);
  }
  size_ = kept;
}

void GrowableBuffer::clear() {
  size_ = 0;
  if (capacity_ > kKeptCapacity) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
}

}  // namespace kestrilon::streams
