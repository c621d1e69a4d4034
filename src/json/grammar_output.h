// Where the grammar puts the decoded bytes of a string while it reads it: one kind of output for
// each kind of sink that json/grammar_contract.h lets a handler give. No output is ever null: a
// string that its handler does not keep is read into a DiscardedOutput, whatever kind of sink it
// would have had. Included by json/grammar_impl.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "json/grammar_contract.h"
#include "support/unicode.h"

namespace kestrilon::json::grammar_detail {

template <class Sink>
inline constexpr bool kDiscards = std::is_same_v<Sink, DiscardedString>;

template <class Sink>
inline constexpr bool kInPlace = std::is_same_v<Sink, InPlaceString> || kIsRecodedString<Sink>;

// Each output takes the bytes of plain runs (save the in-place one, see there), of one-letter
// escapes and of \u escapes' characters, and is finished once, when the string ends or is refused;
// `escaped` tells whether the accepted string had an escape.

// Nowhere: the string is only checked.
struct DiscardedOutput {
  void put_run(const char*, const char*) {}
  void put_byte(char) {}
  void put_code_point(std::uint32_t) {}
  void finish(bool = false) const {}
};

// Appended to a std::string sink.
struct AppendedOutput {
  std::string* string;

  [[gnu::always_inline]] void put_run(const char* from, const char* to) {
    if (from != to) string->append(from, static_cast<std::size_t>(to - from));
  }
  [[gnu::always_inline]] void put_byte(char byte) { string->push_back(byte); }
  [[gnu::always_inline]] void put_code_point(std::uint32_t code_point) {
    char bytes[4] = {};
    string->append(bytes, unicode::encode_utf8(code_point, bytes));
  }
  void finish(bool = false) const {}
};

// Written over the text itself, behind the read position, through a cursor that is passed by value
// so that it stays in a register. The grammar moves plain runs itself, since finding where one
// ends and moving it back is a single scan.
struct InPlaceCursor {
  InPlaceString* sink;
  char* at;

  // For a string whose first byte after the quote is `first`.
  static InPlaceCursor open(InPlaceString* sink, char* first) {
    sink->decoded = std::span<char>(first, 0);
    return {sink, first};
  }
  [[gnu::always_inline]] void put_byte(char byte) { *at++ = byte; }
  [[gnu::always_inline]] void put_code_point(std::uint32_t code_point) {
    char bytes[4] = {};
    const std::size_t count = unicode::encode_utf8(code_point, bytes);
    // A fixed four-byte store: the escape took at least six bytes, all read, so the bytes past
    // the character's own lie behind the read position.
    std::memcpy(at, bytes, 4);
    at += count;
  }
  // The sink learns how far decoding got, also when the string is refused.
  void finish(bool escaped = false) const {
    sink->decoded = std::span<char>(sink->decoded.data(), at);
    sink->escaped = escaped;
  }
};

// Written over the text as InPlaceCursor writes, but each escape's character in the sink's form
// where the sink asks for it.
template <class Form>
struct RecodingCursor {
  InPlaceCursor cursor;
  bool recode;

  static RecodingCursor open(InPlaceRecodedString<Form>* sink, char* first) {
    return {InPlaceCursor::open(sink, first), sink->recode};
  }
  [[gnu::always_inline]] void put_byte(char byte) {
    if (recode) {
      cursor.at = Form::put_byte(cursor.at, byte);
    } else {
      cursor.put_byte(byte);
    }
  }
  [[gnu::always_inline]] void put_code_point(std::uint32_t code_point) {
    if (recode) {
      cursor.at = Form::put_code_point(cursor.at, code_point);
    } else {
      cursor.put_code_point(code_point);
    }
  }
  void finish(bool escaped = false) const { cursor.finish(escaped); }
};

template <class Sink>
struct OutputForSink {
  using Type =
      std::conditional_t<std::is_same_v<Sink, InPlaceString>, InPlaceCursor,
                         std::conditional_t<kDiscards<Sink>, DiscardedOutput, AppendedOutput>>;
};
template <class Form>
struct OutputForSink<InPlaceRecodedString<Form>> {
  using Type = RecodingCursor<Form>;
};

template <class Sink>
using OutputFor = typename OutputForSink<Sink>::Type;

// The cursor that writes over the text, of an in-place output.
inline InPlaceCursor& in_place_cursor(InPlaceCursor& out) {
  return out;
}
template <class Form>
InPlaceCursor& in_place_cursor(RecodingCursor<Form>& out) {
  return out.cursor;
}

}  // namespace kestrilon::json::grammar_detail
