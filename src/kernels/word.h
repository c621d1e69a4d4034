// Kernels that take eight bytes at a time in a 64-bit word, in plain C++: they run on every target
// and are the chosen versions where no vector unit serves (the digit scan everywhere).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels/scalar.h"

namespace kestrilon::kernels::word {

/// The eight bytes at `p` as a word whose lowest byte is p[0], on either byte order: the bit
/// tricks below let carries run from a byte into the bytes after it, never before it.
inline std::uint64_t load_little_endian(const char* p) {
  std::uint64_t block;
  std::memcpy(&block, p, sizeof block);
  if constexpr (std::endian::native == std::endian::big) block = __builtin_bswap64(block);
  return block;
}

// A word whose lowest non-zero byte is the first byte of `block` that is no digit; zero when all
// are digits. A byte is a digit when its high half is 3, before and after adding 6. A carry out of
// a byte can only come from a non-digit, so it spoils nothing before the first of those.
inline std::uint64_t non_digit_bytes(std::uint64_t block) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kThree = 0x3030303030303030u;
  return ((block & kHigh) ^ kThree) | (((block + 0x0606060606060606u) & kHigh) ^ kThree);
}

inline const char* find_non_digit(const char* p, const char* end) {
  while (end - p >= 8) {
    const std::uint64_t other = non_digit_bytes(load_little_endian(p));
    if (other != 0) return p + (std::countr_zero(other) >> 3);
    p += 8;
  }
  return scalar::find_non_digit(p, end);
}

/// The same for a padded text: eight bytes at a time, with no end to check.
inline const char* find_non_digit_padded(const char* p) {
  for (;; p += 8) {
    const std::uint64_t other = non_digit_bytes(load_little_endian(p));
    if (other != 0) return p + (std::countr_zero(other) >> 3);
  }
}

/// The last line feed in [begin, end), or nullptr: eight bytes at a time from the end back, each
/// word asked only whether it holds one (which needs no byte order), then searched byte by byte.
inline const char* find_last_line_feed(const char* begin, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (end - begin >= 8) {
    std::uint64_t block;
    std::memcpy(&block, end - 8, sizeof block);
    const std::uint64_t line_feeds = block ^ (kOnes * '\n');
    // Some byte of line_feeds is zero exactly when this is not zero.
    if (((line_feeds - kOnes) & ~line_feeds & kHighBits) != 0) {
      return scalar::find_last_line_feed(end - 8, end);
    }
    end -= 8;
  }
  return scalar::find_last_line_feed(begin, end);
}

/// Past the ASCII bytes from p on: the first byte at or above 0x80, or `end`.
inline const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    std::uint64_t block;
    std::memcpy(&block, p, sizeof block);
    // Where the run ends inside the block, the byte loop below finds it, whatever the byte order.
    if ((block & 0x8080808080808080u) != 0) break;
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  return p;
}

}  // namespace kestrilon::kernels::word
