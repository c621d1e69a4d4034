// The compact JSON form of any value: no white space anywhere, strings escaped as the program
// escapes them. The tests and fuzz targets write the records as values (value_records.h) and the
// values the reader made in this form, to hold the program's bytes against; the program itself
// writes only its records, whose fixed parts it holds as they go out.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "kernels/kernels.h"
#include "reference/value.h"
#include "translator/string_escapes.h"

namespace kestrilon::translator::testing {

/// Room for the text of one number.
using NumberText = std::array<char, 32>;

/// The decimal text of `number` in `buffer`: integers in plain digits, a double in the shortest
/// form that reads back to the same double, with ".0" added where it would read back as an integer.
inline std::string_view number_text(const json::JsonNumber& number, NumberText& buffer) {
  char* begin = buffer.data();
  char* end = buffer.data() + buffer.size();
  char* last = begin;
  switch (number.kind()) {
    case json::JsonNumber::Kind::Unsigned:
      last = std::to_chars(begin, end, number.as_unsigned()).ptr;
      break;
    case json::JsonNumber::Kind::Negative:
      last = std::to_chars(begin, end, number.as_negative()).ptr;
      break;
    case json::JsonNumber::Kind::Double: {
      last = std::to_chars(begin, end - 2, number.as_double()).ptr;
      std::string_view digits(begin, static_cast<std::size_t>(last - begin));
      if (digits.find_first_of(".e") == std::string_view::npos) {
        *last++ = '.';
        *last++ = '0';
      }
      break;
    }
  }
  return {begin, static_cast<std::size_t>(last - begin)};
}

/// Hands the escaped bytes of `text`, without the quotation marks, to `put` in pieces: runs of
/// bytes that need no escape and single escapes (escape_for). Stops and returns false as soon as
/// `put` does.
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

/// Hands the compact JSON text of `value` to `put` (a callable taking std::string_view and
/// returning bool) in pieces: punctuation, runs of unescaped string bytes, single escapes. Stops
/// and returns false as soon as `put` returns false.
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

/// The compact JSON text of `value` as one string.
inline std::string compact_json(const json::JsonValue& value) {
  std::string text;
  write_compact_json(value, [&](std::string_view piece) {
    text.append(piece);
    return true;
  });
  return text;
}

}  // namespace kestrilon::translator::testing
