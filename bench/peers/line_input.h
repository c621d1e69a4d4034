// Line-by-line reading of standard input for the benchmark peers: large blocks, lines found with
// memchr, a line handed over as a view into the block. Header-only, for the peers alone.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace kestrilon::bench {

/// Bytes asked of each read: large enough that a stream costs few calls.
inline constexpr std::size_t kReadBlock = std::size_t{1} << 16;

/// Writes all of `bytes` to `fd` in as few calls as the system allows; false on any failure.
inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

/// Reads standard input to its end and calls `handle(line, room)` for every line, the line feed
/// removed; `room` is the number of bytes readable from the line's first byte on, which is at
/// least the line's size plus `padding`. Stops early when `handle` returns false. Returns the
/// status for the process: 0, or 1 when reading failed.
template <typename Handle>
int for_each_line(std::size_t padding, Handle handle) {
  std::size_t capacity = kReadBlock + padding;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::size_t begin = 0;    // first byte of the line being gathered
  std::size_t scanned = 0;  // bytes before this hold no line feed of the line being gathered
  std::size_t end = 0;      // end of the bytes read
  for (;;) {
    while (true) {
      const void* found = std::memchr(buffer.get() + scanned, '\n', end - scanned);
      if (found == nullptr) break;
      const auto line_end =
          static_cast<std::size_t>(static_cast<const char*>(found) - buffer.get());
      if (!handle(std::string_view(buffer.get() + begin, line_end - begin), capacity - begin)) {
        return 0;
      }
      begin = line_end + 1;
      scanned = begin;
    }
    scanned = end;
    if (begin > 0) {
      std::memmove(buffer.get(), buffer.get() + begin, end - begin);
      end -= begin;
      scanned -= begin;
      begin = 0;
    }
    if (capacity - padding - end < kReadBlock / 2) {
      // A long line: double the block, so that a line of n bytes costs O(n) copying in all.
      const std::size_t grown = 2 * capacity;
      std::unique_ptr<char[]> larger(new char[grown]);
      std::memcpy(larger.get(), buffer.get(), end);
      buffer = std::move(larger);
      capacity = grown;
    }
    const ssize_t count = ::read(0, buffer.get() + end, capacity - padding - end);
    if (count < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (count == 0) {
      if (end > 0) handle(std::string_view(buffer.get(), end), capacity);
      return 0;
    }
    end += static_cast<std::size_t>(count);
  }
}

}  // namespace kestrilon::bench
