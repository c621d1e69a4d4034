// The few facts of Unicode's encoding forms that the program needs: how a code point is written in
// UTF-8, how UTF-16 surrogates pair up, and how long a UTF-8 sequence its lead byte says it is.
// The JSON reader, the UTF-8 check and the console conversions all take them from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrilon::unicode {

inline constexpr std::uint32_t kFirstSupplementary = 0x10000;

/// True for the code units D800 to DBFF, which begin a surrogate pair.
constexpr bool is_leading_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

/// True for the code units DC00 to DFFF, which end a surrogate pair.
constexpr bool is_trailing_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// True for either half of a pair: a code unit that is no character by itself.
constexpr bool is_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

/// The code point that a leading and a trailing surrogate stand for together.
constexpr std::uint32_t join_surrogates(std::uint32_t leading, std::uint32_t trailing) {
  return kFirstSupplementary + ((leading - 0xD800) << 10) + (trailing - 0xDC00);
}

/// The leading surrogate of a code point at or above U+10000.
constexpr std::uint32_t leading_surrogate(std::uint32_t code_point) {
  return 0xD800 + ((code_point - kFirstSupplementary) >> 10);
}

/// The trailing surrogate of a code point at or above U+10000.
constexpr std::uint32_t trailing_surrogate(std::uint32_t code_point) {
  return 0xDC00 + ((code_point - kFirstSupplementary) & 0x3FF);
}

/// The length that a UTF-8 sequence beginning with `lead` announces by its high bits: 1 for
/// ASCII, 2, 3 and 4 for 110xxxxx, 1110xxxx and 11110xxx, and 0 for a byte that begins none (a
/// continuation byte, or F8 to FF). The bits alone do not make a sequence well formed: C0, C1 and
/// F5 to F7 begin only overlong or too large ones, which the UTF-8 check refuses.
constexpr std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 0;
}

/// True for the bytes 80 to BF, which go on a sequence and begin none.
constexpr bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

/// Writes the UTF-8 form of `code_point` (at most U+10FFFF, no surrogate) to `bytes`, which has
/// room for four; returns its length.
constexpr std::size_t encode_utf8(std::uint32_t code_point, char* bytes) {
  if (code_point < 0x80) {
    bytes[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < kFirstSupplementary) {
    bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (code_point >> 18));
  bytes[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

/// The code point of the well-formed UTF-8 sequence of `length` bytes at `bytes`.
constexpr std::uint32_t decode_utf8(const char* bytes, std::size_t length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::uint32_t code_point = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3Fu);
  }
  return code_point;
}

}  // namespace kestrilon::unicode
