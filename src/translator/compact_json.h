// The compact JSON form of a value: no white space anywhere, strings with the minimal escapes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.h"
#include "kernels/kernels.h"

namespace kestrilon::translator {

/// Room for the text of one number.
using NumberText = std::array<char, 32>;

/// The decimal text of `number` in `buffer`: integers in plain digits, a double in the shortest
/// form that reads back to the same double, with ".0" added where it would read back as an integer.
std::string_view number_text(const json::JsonNumber& number, NumberText& buffer);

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

/// Hands the compact JSON text of `value` to `put` (a callable taking std::string_view and
/// returning bool) in pieces: punctuation, runs of unescaped string bytes, single escapes. Stops
/// and returns false as soon as `put` returns false.
template <class Put>
bool write_compact_json(const json::JsonValue& value, Put&& put);

/// The compact JSON text of `value` as one string.
std::string compact_json(const json::JsonValue& value);

// ---------------------------------------------------------------------------------------------

/// Hands the escaped bytes of `text`, without the quotation marks, to `put` in pieces: runs of
/// bytes that need no escape and single escapes. Stops and returns false as soon as `put` does.
template <class Put>
bool write_escaped_pieces(std::string_view text, Put& put) {
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    const char* special = kernels::find_string_special(p, end);
    if (special != p && !put(std::string_view(p, static_cast<std::size_t>(special - p)))) {
      return false;
    }
    if (special == end) return true;
    if (!put(escape_for(static_cast<unsigned char>(*special)))) return false;
    p = special + 1;
  }
}

template <class Put>
bool write_compact_string(std::string_view text, Put& put) {
  return put("\"") && write_escaped_pieces(text, put) && put("\"");
}

template <class Put>
bool write_compact_json(const json::JsonValue& value, Put&& put) {
  using json::JsonKind;
  switch (value.kind()) {
    case JsonKind::Null:
      return put("null");
    case JsonKind::Boolean:
      return put(value.as_boolean() ? "true" : "false");
    case JsonKind::Number: {
      NumberText buffer;
      return put(number_text(value.as_number(), buffer));
    }
    case JsonKind::String:
      return write_compact_string(value.as_string(), put);
    case JsonKind::Array: {
      if (!put("[")) return false;
      bool first = true;
      for (const json::JsonValue& element : value.as_array()) {
        if (!first && !put(",")) return false;
        first = false;
        if (!write_compact_json(element, put)) return false;
      }
      return put("]");
    }
    case JsonKind::Object: {
      if (!put("{")) return false;
      bool first = true;
      for (const auto& [key, member] : value.as_object().members()) {
        if (!first && !put(",")) return false;
        first = false;
        if (!write_compact_string(key, put) || !put(":")) return false;
        if (!write_compact_json(member, put)) return false;
      }
      return put("}");
    }
  }
  return false;
}

}  // namespace kestrilon::translator
