// How the grammar judges single bytes: JSON whitespace, hexadecimal digits and the letters of the
// one-letter escapes.
#pragma once

#include <cstdint>

namespace kestrilon::json::grammar_bytes {

inline bool is_whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The value of a byte as a hexadecimal digit, or -1.
constexpr int hex_digit_value(int c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// For each place of a group of four hexadecimal digits, the value of every byte as the digit
// there, shifted to its place already; -1 for a byte that is no digit. A \u group then costs four
// loads and three ors.
struct HexPlaceTable {
  std::int32_t values[4][256];
  constexpr HexPlaceTable() : values() {
    for (int place = 0; place < 4; ++place) {
      for (int c = 0; c < 256; ++c) {
        const int value = hex_digit_value(c);
        values[place][c] = value < 0 ? -1 : value << (4 * (3 - place));
      }
    }
  }
};
inline constexpr HexPlaceTable kHexPlaceTable;

// The code unit that four hexadecimal digits at p stand for; negative when any of them is no
// digit.
inline int hex_group_value(const char* p) {
  const auto& places = kHexPlaceTable.values;
  return places[0][static_cast<unsigned char>(p[0])] | places[1][static_cast<unsigned char>(p[1])] |
         places[2][static_cast<unsigned char>(p[2])] | places[3][static_cast<unsigned char>(p[3])];
}

// For reading strings: the byte that each one-letter escape stands for, or 0 for a letter that is
// no escape (`u`, which is followed by digits, included). Every escape stands for a byte other than
// 0.
struct EscapeDecodeTable {
  char bytes[256];
  constexpr EscapeDecodeTable() : bytes() {
    bytes[static_cast<unsigned char>('"')] = '"';
    bytes[static_cast<unsigned char>('\\')] = '\\';
    bytes[static_cast<unsigned char>('/')] = '/';
    bytes[static_cast<unsigned char>('b')] = '\b';
    bytes[static_cast<unsigned char>('f')] = '\f';
    bytes[static_cast<unsigned char>('n')] = '\n';
    bytes[static_cast<unsigned char>('r')] = '\r';
    bytes[static_cast<unsigned char>('t')] = '\t';
  }
};
inline constexpr EscapeDecodeTable kEscapeDecodeTable;

inline char escaped_byte(char letter) {
  return kEscapeDecodeTable.bytes[static_cast<unsigned char>(letter)];
}

}  // namespace kestrilon::json::grammar_bytes
