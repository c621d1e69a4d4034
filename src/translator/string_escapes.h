// The escapes of a string in compact JSON: only the quotation mark, the backslash and the bytes
// 0x00 to 0x1F are escaped, each in its shortest form; every other byte is copied as it is.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrilon::translator {

namespace detail {

struct EscapeEncodeTable {
  // Each entry holds its length in the first byte, then up to six bytes of the escape.
  std::array<std::array<char, 7>, 256> entries{};

  constexpr EscapeEncodeTable() {
    constexpr char kHex[] = "0123456789abcdef";
    for (int byte = 0; byte < 0x20; ++byte) {
      entries[static_cast<std::size_t>(byte)] = {
          6, '\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    set('"', "\\\"");
    set('\\', "\\\\");
    set('\b', "\\b");
    set('\t', "\\t");
    set('\n', "\\n");
    set('\f', "\\f");
    set('\r', "\\r");
  }

  constexpr void set(char byte, const char (&escape)[3]) {
    entries[static_cast<unsigned char>(byte)] = {2, escape[0], escape[1]};
  }
};

inline constexpr EscapeEncodeTable kEscapes;

}  // namespace detail

/// The escape for a string byte that needs one (quotation mark, backslash, 0x00 to 0x1F), or an
/// empty view for a byte that is copied unchanged. Six bytes can always be read from its start.
inline std::string_view escape_for(unsigned char byte) {
  const auto& entry = detail::kEscapes.entries[byte];
  return {entry.data() + 1, static_cast<std::size_t>(entry[0])};
}

/// Hands `text` to `put` as it stands inside a compact JSON string, without the quotes: each run
/// of bytes copied unchanged, and the escape of each byte that needs one, in order.
template <class Put>
void put_escaped(std::string_view text, Put&& put) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view escape = escape_for(static_cast<unsigned char>(text[i]));
    if (escape.empty()) continue;
    if (i > run) put(text.substr(run, i - run));
    put(escape);
    run = i + 1;
  }
  if (run < text.size()) put(text.substr(run));
}

}  // namespace kestrilon::translator
