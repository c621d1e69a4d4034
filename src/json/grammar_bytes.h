// How the grammar judges single bytes: JSON whitespace, hexadecimal digits and the letters of the
// one-letter escapes.
#pragma once

#include <cstdint>

namespace kestrilon::json::grammar_bytes {

inline bool is_whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Whitespace that does not end a line.
inline bool is_blank(char c) {
  return c == ' ' || c == '\r' || c == '\t';
}

// The value of each byte as a hexadecimal digit, or -1.
struct HexTable {
  std::int8_t values[256];
  constexpr HexTable() : values() {
    for (int c = 0; c < 256; ++c) {
      values[c] = c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
                  : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                  : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                                         : std::int8_t{-1};
    }
  }
};
inline constexpr HexTable kHexTable;

inline int hex_value(char c) {
  return kHexTable.values[static_cast<unsigned char>(c)];
}

// The code unit that four hexadecimal digits at p stand for; negative when any of them is no
// digit, since a byte that is none has the value -1.
inline int hex_group_value(const char* p) {
  return (hex_value(p[0]) << 12) | (hex_value(p[1]) << 8) | (hex_value(p[2]) << 4) |
         hex_value(p[3]);
}

// The byte that each one-letter escape stands for, or 0 for a letter that is no escape (`u`, which
// is followed by digits, included). Every escape stands for a byte other than 0.
struct EscapeTable {
  char bytes[256];
  constexpr EscapeTable() : bytes() {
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
inline constexpr EscapeTable kEscapeTable;

inline char escaped_byte(char letter) {
  return kEscapeTable.bytes[static_cast<unsigned char>(letter)];
}

}  // namespace kestrilon::json::grammar_bytes
