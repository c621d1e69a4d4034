// The compact JSON form of a value: no white space anywhere, strings with the minimal escapes.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "kernels/kernels.h"
#include "translator/record_buffer.h"

namespace kestrilon::translator {

/// Room for the text of one number.
using NumberText = std::array<char, 32>;

/// The decimal text of `number` in `buffer`: integers in plain digits, a double in the shortest
/// form that reads back to the same double, with ".0" added where it would read back as an integer.
std::string_view number_text(const json::JsonNumber& number, NumberText& buffer);

/// The escape for a string byte that needs one (quotation mark, backslash, 0x00 to 0x1F), or an
/// empty view for a byte that is copied unchanged.
std::string_view escape_for(unsigned char byte);

/// Hands the compact JSON text of `value` to `put` (a callable taking std::string_view and
/// returning bool) in pieces: punctuation, runs of unescaped string bytes, single escapes. Stops
/// and returns false as soon as `put` returns false.
template <class Put>
bool write_compact_json(const json::JsonValue& value, Put&& put);

/// The compact JSON text of `value` as one string.
std::string compact_json(const json::JsonValue& value);

// ---------------------------------------------------------------------------------------------

/// Appends the escaped bytes of `text`, without the quotation marks, to `out`: the same bytes as
/// the pieces of write_compact_json, in one pass. Each byte that needs an escape is first offered
/// to `replace` (unsigned char -> std::optional<char>), which may give a plain byte to write in
/// its place.
template <class Replace>
void append_escaped(std::string_view text, RecordBuffer& out, Replace replace) {
  // Six bytes is the longest escape, so the text can grow at most six times over.
  out.reserve_more(6 * text.size() + 16);
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    const char* special = kernels::copy_plain_run(p, end, out.tail());
    out.commit(static_cast<std::size_t>(special - p));
    if (special == end) return;
    auto byte = static_cast<unsigned char>(*special);
    if (std::optional<char> plain = replace(byte)) {
      *out.tail() = *plain;
      out.commit(1);
    } else {
      // The escape is copied six bytes at a time and then counted at its own length.
      std::memcpy(out.tail(), escape_for(byte).data(), 6);
      out.commit(escape_for(byte).size());
    }
    p = special + 1;
  }
}

inline void append_escaped(std::string_view text, RecordBuffer& out) {
  append_escaped(text, out, [](unsigned char) { return std::optional<char>(); });
}

/// A `put` for write_compact_json that joins the pieces in a buffer.
struct JoinedPieces {
  RecordBuffer& out;

  bool operator()(std::string_view piece) {
    out.append(piece.data(), piece.size());
    return true;
  }
  void append_escaped(std::string_view text) { translator::append_escaped(text, out); }
};

template <class Put>
bool write_compact_string(std::string_view text, Put& put) {
  if (!put("\"")) return false;
  if constexpr (requires { put.append_escaped(text); }) {
    put.append_escaped(text);
    return put("\"");
  }
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    const char* special = kernels::find_string_special(p, end);
    if (special != p && !put(std::string_view(p, static_cast<std::size_t>(special - p)))) {
      return false;
    }
    if (special == end) break;
    if (!put(escape_for(static_cast<unsigned char>(*special)))) return false;
    p = special + 1;
  }
  return put("\"");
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
