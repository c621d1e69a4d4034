// The portable twins of the kernels: one byte at a time, for every target. They say what each
// kernel does; the faster versions are held against them by the kernel tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrilon::kernels {

/// Bytes that a JSON string cannot hold as they are: the quotation mark, the backslash and the
/// controls 0x00 to 0x1F. Reading stops at them to decode; writing, to escape.
constexpr bool is_string_special(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '"' || byte == '\\' || byte < 0x20;
}

/// A carriage return and a line feed flatten to a space; every other byte stays.
constexpr char flattened(char c) {
  return c == '\r' || c == '\n' ? ' ' : c;
}

/// How many bytes past the byte it stops at a scan of a padded text may read: the rest of the
/// block it finds that byte in.
inline constexpr std::size_t kPaddedScanOverrun = 15;

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

namespace scalar {

inline const char* find_string_special(const char* p, const char* end) {
  while (p != end && !is_string_special(*p)) ++p;
  return p;
}

inline const char* move_plain_run_back(const char* p, const char* end, char* out) {
  while (p != end && !is_string_special(*p)) *out++ = *p++;
  return p;
}

inline void flatten_line_breaks(char* begin, char* end) {
  for (; begin != end; ++begin) *begin = flattened(*begin);
}

inline const char* find_non_digit(const char* p, const char* end) {
  while (p != end && is_digit(*p)) ++p;
  return p;
}

inline const char* find_last_line_feed(const char* begin, const char* end) {
  while (end != begin) {
    if (*--end == '\n') return end;
  }
  return nullptr;
}

// The scans of a padded text (see kernels.h): a byte that stops them ends it, so they need no end.

inline const char* find_string_special_padded(const char* p) {
  while (!is_string_special(*p)) ++p;
  return p;
}

inline const char* find_non_digit_padded(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

/// The bytes of [begin, begin + size) marked, byte i as bit i % 64 of word i / 64: the
/// string-special ones and the byte at `size` in `specials`, the digits in `digits`; words 0 to
/// size / 64 of each written whole.
inline void mark_text(const char* begin, std::size_t size, std::uint64_t* specials,
                      std::uint64_t* digits) {
  for (std::size_t word = 0; word <= size / 64; ++word) specials[word] = digits[word] = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (is_string_special(begin[i])) specials[i / 64] |= bit;
    if (is_digit(begin[i])) digits[i / 64] |= bit;
  }
  specials[size / 64] |= std::uint64_t{1} << (size % 64);
}

bool is_valid_utf8(std::string_view bytes);

}  // namespace scalar
}  // namespace kestrilon::kernels
