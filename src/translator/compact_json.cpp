#include "translator/compact_json.h"

#include <charconv>
#include <cstring>

namespace kestrilon::translator {
namespace {

struct EscapeTable {
  // Each entry holds its length in the first byte, then up to six bytes of the escape.
  std::array<std::array<char, 7>, 256> entries{};

  constexpr EscapeTable() {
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

constexpr EscapeTable kEscapes;

}  // namespace

std::string_view escape_for(unsigned char byte) {
  const auto& entry = kEscapes.entries[byte];
  return {entry.data() + 1, static_cast<std::size_t>(entry[0])};
}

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
