// The one grammar of the JSON reader. It decides what is accepted, and for every refusal the
// failure code and the reported offset; it builds nothing itself but reports what it reads to a
// handler chosen at compile time. parse_json uses a handler that builds values; a reader that needs
// only a few members can use one that keeps just those and lets the rest pass without allocating.
//
// A handler provides:
//   void null_value();  void boolean_value(bool);  void number_value(const NumberToken&);
//   std::string* string_begin();  void string_end();   // the sink for the decoded bytes, or nullptr
//   std::string* key_begin();     void key_end();      // the same for an object key
//   void array_begin();  void array_end();  void object_begin();  void object_end();
// A sink is appended to; the handler clears it beforehand if it wants only the new string.
//
// Reported offsets follow two conventions. A failure "at a byte" is reported at that byte's offset
// plus one, i.e. counting the byte; a failure "at the end" is reported at the text's length. So the
// column of a notice is the 1-based position of the offending byte, or of the last byte when the
// text ends too early.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "json/parse_error.h"
#include "json/value.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrilon::json {

/// Where reading stopped and why: the failure and its reported offset.
struct ReadFailure {
  ParseErrorCode code;
  std::size_t offset;
};

/// One accepted numeral, as the grammar classified it.
struct NumberToken {
  std::string_view numeral;  ///< The numeral's bytes in the text.
  JsonNumber::Kind kind;
  bool negative;
  /// Set when the exponent ran past 32 bits towards zero: the value is 0.0 or -0.0.
  bool zero;
  /// The leading digits (all of them for Unsigned and Negative).
  std::uint64_t significand;
};

/// The double that an accepted Double numeral stands for: its value correctly rounded to nearest.
double numeral_double(const NumberToken& token);

/// The JsonNumber of an accepted numeral.
JsonNumber to_json_number(const NumberToken& token);

namespace grammar_detail {

inline constexpr std::uint64_t kMaxSignificand = std::numeric_limits<std::uint64_t>::max();
inline constexpr int kNestingBudget = 128;
inline constexpr std::int64_t kMaxExponentValue = 2147483647;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Bytes that end a run of plain string content: the quotation mark, the backslash, raw controls.
inline bool is_string_special(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte == '"' || byte == '\\' || byte < 0x20;
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline unsigned decimal_digit_count(std::uint64_t value) {
  unsigned count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

inline void append_utf8(std::string& out, std::uint32_t code_point) {
  char bytes[4];
  std::size_t length;
  if (code_point < 0x80) {
    bytes[0] = static_cast<char>(code_point);
    length = 1;
  } else if (code_point < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    length = 2;
  } else if (code_point < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    length = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (code_point >> 18));
    bytes[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    length = 4;
  }
  out.append(bytes, length);
}

// The index of the first byte at or after `pos` that ends a plain run, or `size`.
inline std::size_t scan_plain_run(const char* data, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_limit = _mm_set1_epi8(0x1F);
  while (pos + 16 <= size) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    // max(byte, 0x1F) == 0x1F exactly for the unsigned bytes 0x00 to 0x1F.
    __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
        _mm_cmpeq_epi8(_mm_max_epu8(chunk, control_limit), control_limit));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    pos += 16;
  }
#endif
  while (pos < size && !is_string_special(data[pos])) ++pos;
  return pos;
}

}  // namespace grammar_detail

/// Reads `text` as exactly one JSON value and reports it to `handler`. Returns the first failure,
/// or nothing when the text was accepted. Reads only bytes inside `text`, whatever they are.
template <class Handler>
class Grammar {
 public:
  Grammar(std::string_view text, Handler& handler)
      : data_(text.data()), size_(text.size()), handler_(handler) {}

  std::optional<ReadFailure> read_text() {
    if (!read_value()) return failure_;
    skip_whitespace();
    if (pos_ < size_) {
      fail_at(ParseErrorCode::TextAfterValue, pos_);
      return failure_;
    }
    return std::nullopt;
  }

 private:
  using Code = ParseErrorCode;

  // Failures return false so that the callers can unwind with `if (!...) return false;`.
  bool fail_at(Code code, std::size_t byte_index) {
    failure_ = ReadFailure{code, byte_index + 1};
    return false;
  }
  bool fail_at_end(Code code) {
    failure_ = ReadFailure{code, size_};
    return false;
  }

  bool at_end() const { return pos_ == size_; }

  void skip_whitespace() {
    while (pos_ < size_ && grammar_detail::is_whitespace(data_[pos_])) ++pos_;
  }

  bool read_value() {
    skip_whitespace();
    if (at_end()) return fail_at_end(Code::EndInsideValue);
    switch (data_[pos_]) {
      case '"': {
        std::string* sink = handler_.string_begin();
        if (!read_string(sink)) return false;
        handler_.string_end();
        return true;
      }
      case '{':
        return read_object();
      case '[':
        return read_array();
      case 't':
        if (!read_literal("true")) return false;
        handler_.boolean_value(true);
        return true;
      case 'f':
        if (!read_literal("false")) return false;
        handler_.boolean_value(false);
        return true;
      case 'n':
        if (!read_literal("null")) return false;
        handler_.null_value();
        return true;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return read_number();
      default:
        return fail_at(Code::ValueMissing, pos_);
    }
  }

  // The first letter has been looked at; each further byte is consumed, then compared.
  bool read_literal(std::string_view literal) {
    ++pos_;
    for (std::size_t i = 1; i < literal.size(); ++i) {
      if (at_end()) return fail_at_end(Code::EndInsideValue);
      char byte = data_[pos_++];
      if (byte != literal[i]) return fail_at(Code::LiteralMisspelt, pos_ - 1);
    }
    return true;
  }

  // On the opening quote. Decoded bytes go to `sink` unless it is nullptr.
  bool read_string(std::string* sink) {
    ++pos_;
    for (;;) {
      std::size_t run_end = grammar_detail::scan_plain_run(data_, pos_, size_);
      if (sink != nullptr && run_end > pos_) sink->append(data_ + pos_, run_end - pos_);
      pos_ = run_end;
      if (at_end()) return fail_at_end(Code::EndInsideString);
      char byte = data_[pos_++];
      if (byte == '"') return true;
      if (byte != '\\') return fail_at(Code::ControlCharacterInString, pos_ - 1);
      if (!read_escape(sink)) return false;
    }
  }

  // After the backslash.
  bool read_escape(std::string* sink) {
    if (at_end()) return fail_at_end(Code::EndInsideString);
    char selector = data_[pos_++];
    char plain;
    switch (selector) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return read_unicode_escape(sink);
      default:
        return fail_at(Code::EscapeInvalid, pos_ - 1);
    }
    if (sink != nullptr) sink->push_back(plain);
    return true;
  }

  // Four bytes after a `u`, consumed together whatever they are; a wrong one is reported at the
  // fourth. Returns the code unit, or nothing after a failure.
  std::optional<std::uint32_t> read_hex_group() {
    if (size_ - pos_ < 4) {
      fail_at_end(Code::EndInsideString);
      return std::nullopt;
    }
    std::uint32_t unit = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
      int digit = grammar_detail::hex_value(data_[pos_ + static_cast<std::size_t>(i)]);
      valid = valid && digit >= 0;
      unit = (unit << 4) | static_cast<std::uint32_t>(digit & 0xF);
    }
    pos_ += 4;
    if (!valid) {
      fail_at(Code::EscapeInvalid, pos_ - 1);
      return std::nullopt;
    }
    return unit;
  }

  // After `\u`. Case 1: a unit outside the surrogates is the character. Case 2: a trailing
  // surrogate first is unpaired. Case 3: a leading surrogate must be followed at once by `\u` and a
  // trailing surrogate; 3a the text ends, 3b no backslash, 3c no `u`, 3d the second unit is no
  // trailing surrogate.
  bool read_unicode_escape(std::string* sink) {
    auto first = read_hex_group();
    if (!first) return false;
    if (*first < 0xD800 || *first > 0xDFFF) {
      if (sink != nullptr) grammar_detail::append_utf8(*sink, *first);
      return true;
    }
    if (*first >= 0xDC00) return fail_at(Code::SurrogateUnpaired, pos_ - 1);
    if (at_end()) return fail_at_end(Code::EndInsideString);
    if (data_[pos_++] != '\\') return fail_at(Code::SurrogatePairIncomplete, pos_ - 1);
    if (at_end()) return fail_at_end(Code::EndInsideString);
    if (data_[pos_++] != 'u') return fail_at(Code::SurrogatePairIncomplete, pos_ - 1);
    auto second = read_hex_group();
    if (!second) return false;
    if (*second < 0xDC00 || *second > 0xDFFF) return fail_at(Code::SurrogateUnpaired, pos_ - 1);
    if (sink != nullptr) {
      grammar_detail::append_utf8(*sink, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
    }
    return true;
  }

  // Before the opening bracket is consumed; the bracket that would exhaust the budget is refused.
  bool take_nesting_budget() {
    if (--budget_ == 0) return fail_at(Code::NestingTooDeep, pos_);
    return true;
  }

  bool read_array() {
    if (!take_nesting_budget()) return false;
    ++pos_;
    handler_.array_begin();
    skip_whitespace();
    if (at_end()) return fail_at_end(Code::EndInsideArray);
    if (data_[pos_] != ']') {
      for (;;) {
        if (!read_value()) return false;
        skip_whitespace();
        if (at_end()) return fail_at_end(Code::EndInsideArray);
        char byte = data_[pos_];
        if (byte == ']') break;
        if (byte != ',') return fail_at(Code::ArraySeparatorMissing, pos_);
        ++pos_;
        skip_whitespace();
        if (at_end()) return fail_at_end(Code::EndInsideValue);
        if (data_[pos_] == ']') return fail_at(Code::CommaBeforeClose, pos_);
      }
    }
    ++pos_;
    ++budget_;
    handler_.array_end();
    return true;
  }

  bool read_object() {
    if (!take_nesting_budget()) return false;
    ++pos_;
    handler_.object_begin();
    skip_whitespace();
    if (at_end()) return fail_at_end(Code::EndInsideObject);
    if (data_[pos_] != '}') {
      if (data_[pos_] != '"') return fail_at(Code::KeyNotString, pos_);
      for (;;) {
        std::string* sink = handler_.key_begin();
        if (!read_string(sink)) return false;
        handler_.key_end();
        skip_whitespace();
        if (at_end()) return fail_at_end(Code::EndInsideObject);
        if (data_[pos_] != ':') return fail_at(Code::ColonMissing, pos_);
        ++pos_;
        if (!read_value()) return false;
        skip_whitespace();
        if (at_end()) return fail_at_end(Code::EndInsideObject);
        char byte = data_[pos_];
        if (byte == '}') break;
        if (byte != ',') return fail_at(Code::ObjectSeparatorMissing, pos_);
        ++pos_;
        skip_whitespace();
        if (at_end()) return fail_at_end(Code::EndInsideValue);
        byte = data_[pos_];
        if (byte == '}') return fail_at(Code::CommaBeforeClose, pos_);
        if (byte != '"') return fail_at(Code::KeyNotString, pos_);
      }
    }
    ++pos_;
    ++budget_;
    handler_.object_end();
    return true;
  }

  bool next_is_digit() const { return pos_ < size_ && grammar_detail::is_digit(data_[pos_]); }

  // Adds the digit to the significand when the result still fits in 64 bits.
  static bool accumulate(std::uint64_t& significand, char digit) {
    auto d = static_cast<std::uint64_t>(digit - '0');
    if (significand > (grammar_detail::kMaxSignificand - d) / 10) return false;
    significand = significand * 10 + d;
    return true;
  }

  // On the `-` or the first digit. The numeral ends at the first byte that cannot continue it,
  // which is left for the caller to judge.
  bool read_number() {
    const std::size_t start = pos_;
    NumberToken token{};
    token.negative = data_[pos_] == '-';
    if (token.negative) ++pos_;
    if (at_end()) return fail_at_end(Code::EndInsideValue);
    char first = data_[pos_++];
    if (!grammar_detail::is_digit(first)) return fail_at(Code::NumberInvalid, pos_ - 1);

    std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
    // Digits of the integer part that did not fit in the significand, and digits of the fraction
    // that did, move the decimal point; 64 bits cannot overflow on any text that fits in memory.
    std::int64_t decimal_exponent = 0;
    bool is_double = false;
    if (first == '0') {
      if (next_is_digit()) return fail_at(Code::NumberInvalid, pos_);
    } else {
      while (next_is_digit() && accumulate(significand, data_[pos_])) ++pos_;
      if (next_is_digit()) {
        is_double = true;
        while (next_is_digit()) {
          ++pos_;
          ++decimal_exponent;
        }
      }
    }

    if (pos_ < size_ && data_[pos_] == '.') {
      is_double = true;
      ++pos_;
      if (at_end()) return fail_at_end(Code::EndInsideValue);
      if (!next_is_digit()) return fail_at(Code::NumberInvalid, pos_);
      bool fits = true;
      while (next_is_digit()) {
        fits = fits && accumulate(significand, data_[pos_]);
        if (fits) --decimal_exponent;
        ++pos_;
      }
    }

    if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
      is_double = true;
      ++pos_;
      bool negative_exponent = false;
      if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) {
        negative_exponent = data_[pos_] == '-';
        ++pos_;
      }
      if (at_end()) return fail_at_end(Code::EndInsideValue);
      char digit = data_[pos_++];
      if (!grammar_detail::is_digit(digit)) return fail_at(Code::NumberInvalid, pos_ - 1);
      std::int64_t exponent_value = digit - '0';
      while (next_is_digit()) {
        std::int64_t next = exponent_value * 10 + (data_[pos_++] - '0');
        if (next > grammar_detail::kMaxExponentValue) {
          // An exponent beyond 32 bits: overflow for a non-zero numeral scaled up, else zero.
          if (significand != 0 && !negative_exponent) {
            return fail_at(Code::NumberOutsideRange, pos_ - 1);
          }
          while (next_is_digit()) ++pos_;
          token.zero = true;
          break;
        }
        exponent_value = next;
      }
      decimal_exponent += negative_exponent ? -exponent_value : exponent_value;
    }

    token.numeral = std::string_view(data_ + start, pos_ - start);
    token.significand = significand;
    if (!is_double) {
      constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
      if (!token.negative) {
        token.kind = JsonNumber::Kind::Unsigned;
      } else if (significand != 0 && significand <= kNegativeLimit) {
        token.kind = JsonNumber::Kind::Negative;
      } else {
        token.kind = JsonNumber::Kind::Double;
      }
    } else {
      token.kind = JsonNumber::Kind::Double;
      // The decimal exponent is held in 32 bits; clamping cannot change any verdict below.
      decimal_exponent = std::clamp<std::int64_t>(decimal_exponent,
                                                  std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
      if (!token.zero && significand != 0 && !fits_in_double(token, decimal_exponent)) {
        return fail_at(Code::NumberOutsideRange, pos_ - 1);
      }
    }
    handler_.number_value(token);
    return true;
  }

  // With n digits in the significand, the value lies in [10^(n-1+e), 10^(n+e)): below 10^308 it is
  // finite, from 10^309 on it rounds to infinity, and only in between does the exact rounding
  // decide.
  static bool fits_in_double(const NumberToken& token, std::int64_t decimal_exponent) {
    std::int64_t magnitude = decimal_exponent + grammar_detail::decimal_digit_count(token.significand);
    if (magnitude <= 308) return true;
    if (magnitude >= 310) return false;
    double value;
    auto result =
        std::from_chars(token.numeral.data(), token.numeral.data() + token.numeral.size(), value);
    return result.ec == std::errc{};
  }

  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int budget_ = grammar_detail::kNestingBudget;
  Handler& handler_;
  ReadFailure failure_{ParseErrorCode::EndInsideValue, 0};
};

/// Reads `text` with `handler`; the first failure, or nothing when the text is one JSON value.
template <class Handler>
std::optional<ReadFailure> read_json(std::string_view text, Handler& handler) {
  return Grammar<Handler>(text, handler).read_text();
}

}  // namespace kestrilon::json
