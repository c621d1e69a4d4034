#include "reference/parse_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/grammar.h"

namespace kestrilon::json {

double numeral_double(const NumberToken& token) {
  if (token.zero) return token.negative ? -0.0 : 0.0;
  double value = 0.0;
  auto result =
      std::from_chars(token.numeral.data(), token.numeral.data() + token.numeral.size(), value);
  // The grammar has refused every numeral that overflows, so a range error here is an underflow
  // below the smallest subnormal.
  if (result.ec == std::errc::result_out_of_range) return token.negative ? -0.0 : 0.0;
  return value;
}

JsonNumber to_json_number(const NumberToken& token) {
  if (token.integer) {
    // The digits after the sign, all of them, while they fit in 64 bits.
    std::uint64_t significand = 0;
    bool fits = true;
    for (char digit : token.numeral.substr(token.negative ? 1 : 0)) {
      auto d = static_cast<std::uint64_t>(digit - '0');
      if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        fits = false;
        break;
      }
      significand = significand * 10 + d;
    }
    constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
    if (fits && !token.negative) return JsonNumber::from_unsigned(significand);
    if (fits && significand != 0 && significand <= kNegativeLimit) {
      // Two's complement negation covers the magnitude 2^63 as well.
      return JsonNumber::from_negative(static_cast<std::int64_t>(~significand + 1));
    }
    // -0, and whole numerals too large for their integer kind, are doubles.
  }
  return JsonNumber::from_double(numeral_double(token));
}

namespace {

// Builds the value tree from what the grammar reports, with one frame per open container.
class ValueBuilder {
 public:
  void null_value() { put(JsonValue()); }
  void boolean_value(bool value) { put(JsonValue(value)); }
  void number_value(const NumberToken& token) { put(JsonValue(to_json_number(token))); }

  std::string* string_begin() {
    scratch_.clear();
    return &scratch_;
  }
  void string_end() { put(JsonValue(std::move(scratch_))); }

  std::string* key_begin() {
    frames_.back().key.clear();
    return &frames_.back().key;
  }
  void key_end() {}

  void array_begin() { frames_.push_back(Frame{false, {}, {}, {}}); }
  void array_end() {
    JsonValue::Array elements = std::move(frames_.back().elements);
    frames_.pop_back();
    put(JsonValue(std::move(elements)));
  }
  void object_begin() { frames_.push_back(Frame{true, {}, {}, {}}); }
  void object_end() {
    std::vector<JsonObject::Member> members = std::move(frames_.back().members);
    frames_.pop_back();
    put(JsonValue(JsonObject::from_members(std::move(members))));
  }

  JsonValue take_root() { return std::move(*root_); }

 private:
  struct Frame {
    bool is_object;
    JsonValue::Array elements;
    // Members in text order; the object sorts them once when it closes.
    std::vector<JsonObject::Member> members;
    std::string key;
  };

  void put(JsonValue value) {
    if (frames_.empty()) {
      root_.emplace(std::move(value));
      return;
    }
    Frame& top = frames_.back();
    if (top.is_object) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.elements.push_back(std::move(value));
    }
  }

  std::vector<Frame> frames_;
  std::optional<JsonValue> root_;
  std::string scratch_;
};

}  // namespace

Result<JsonValue, ParseError> parse_json(std::string_view text) {
  ValueBuilder builder;
  if (auto failure = read_json(text, builder)) return Failure{*failure};
  return builder.take_root();
}

TextPlace place_in_text(std::string_view text, std::size_t offset) {
  // The bytes up to and including the one at fault; none for an empty text.
  const std::size_t counted = std::min(offset + 1, text.size());
  TextPlace place{1, counted};
  const char* cursor = text.data();
  const char* end = text.data() + counted;
  while (cursor < end) {
    const void* found = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
    if (found == nullptr) break;
    ++place.line;
    cursor = static_cast<const char*>(found) + 1;
    place.column = static_cast<std::size_t>(end - cursor);
  }
  return place;
}

std::string parse_error_text(std::string_view text, const ParseError& error) {
  const TextPlace place = place_in_text(text, error.offset);
  std::string shown(description(error.code));
  shown += " at line " + std::to_string(place.line) + " column " + std::to_string(place.column);
  return shown;
}

}  // namespace kestrilon::json
