/*
 * Turns JSON values into compact text: compact_json gathers in one string the pieces that
 * write_compact_json emits, and number_text formats numbers into a buffer the caller must keep
 * alive while using the returned view.
 */
#include "translator/compact_json.h"

#include <charconv>
#include <cstring>

namespace kestrilon::translator {

std::string_view number_text(const json::JsonNumber& number, NumberText& buffer) {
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
      // Two bytes stay free for ".0": 5.0 prints as "5" and becomes "5.0", while "1e+30" is left
      // alone.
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

std::string compact_json(const json::JsonValue& value) {
  std::string text;
  write_compact_json(value, [&](std::string_view piece) {
    text.append(piece);
    return true;
  });
  return text;
}

}  // namespace kestrilon::translator
