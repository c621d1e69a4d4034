// The rules of the grammar that json/grammar_contract.h states the contract of: how each kind of
// value is read, where each failure is reported, and the fast paths for compact text. Brought in
// by json/grammar.h, since every reader that brings its own handler instantiates them.
#pragma once

#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "json/grammar_bytes.h"
#include "json/grammar_contract.h"
#include "json/grammar_output.h"
#include "json/parse_error.h"
#include "kernels/kernels.h"
#include "support/unicode.h"

namespace kestrilon::json {
namespace grammar_detail {

inline constexpr int kNestingBudget = 128;
inline constexpr std::int64_t kMaxExponentValue = 2147483647;

// A padded text's padding holds its terminator and the rest of the block a scan finds it in.
static_assert(kTextPadding >= 1 + kernels::kPaddedScanOverrun);

// A failure as the grammar meets it: its code and the byte at fault (json/parse_error.h).
struct Refusal {
  ParseErrorCode code;
  const char* at;
};

// A padded text's bytes marked before it is read (kernels::mark_text), 64 to a word: its
// string-special bytes and its terminator, and its digits. Both null for a grammar that is not
// marked.
struct TextMarks {
  const std::uint64_t* specials = nullptr;
  const std::uint64_t* digits = nullptr;
};

// Reads one text for read_json. The cursor is passed and returned by value so that it stays in a
// register; a function returns the position after what it read, or nullptr once it has recorded a
// failure, which every caller passes straight up.
//
// A padded text (kPadded) ends in a zero byte, which the constructor writes: it is string-special,
// no digit, no whitespace and no byte that any rule looks for, so the scans stop at it and the
// tests for a byte need no test for the end before them. Only where the end decides a failure's
// code does a padded grammar ask for it, as every other grammar does.
//
// A marked grammar (kMarked, of a padded text) finds the ends of plain runs and of runs of digits
// by the text's marks; it is an instance of its own, so that the others test nothing for it.
template <GrammarHandler Handler, bool kPadded = false, bool kMarked = false>
class Grammar {
 public:
  /// `writable` is the text's own first byte when in-place sinks may decode strings in it.
  Grammar(std::string_view text, Handler& handler, char* writable = nullptr)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        writable_(writable),
        handler_(handler),
        refusal_{ParseErrorCode::EndInsideValue, begin_} {}
  /// For a padded text, whose padding it overwrites; a marked grammar's `marks` are the text's
  /// marks, as kernels::mark_text makes them.
  Grammar(PaddedText padded, Handler& handler, TextMarks marks = {})
      : Grammar({padded.text.data(), padded.text.size()}, handler, padded.text.data()) {
    static_assert(kPadded, "a padded text is read by a padded grammar");
    static_assert(kPadded || !kMarked, "only a padded text is marked");
    std::memset(padded.text.data() + padded.text.size(), 0, kTextPadding);
    marks_ = marks;
  }

  std::optional<ParseError> read_text() {
    const char* p = read_value(begin_, kNestingBudget);
    if (p != nullptr) {
      p = skip_whitespace(p);
      if (p == end_) return std::nullopt;
      fail_at(ParseErrorCode::TextAfterValue, p);
    }
    return ParseError{refusal_.code, offset_of(refusal_.at)};
  }

 private:
  using Code = ParseErrorCode;

  template <GrammarHandler, bool, bool>
  friend class Grammar;

  // A grammar that goes on reading the same text inside a container, with another handler.
  Grammar(const char* begin, const char* end, char* writable, TextMarks marks, Handler& handler)
      : begin_(begin), end_(end), writable_(writable), marks_(marks), handler_(handler) {}

  std::size_t offset_of(const char* byte) const { return static_cast<std::size_t>(byte - begin_); }

  // Whether a byte of the text stands at p; a padded text's terminator stands in for the end.
  bool before_end(const char* p) const { return kPadded || p != end_; }

  const char* find_string_special(const char* p) const {
    if constexpr (kMarked) return next_marked(p, marks_.specials, 0);
    return kPadded ? kernels::find_string_special_padded(p) : kernels::find_string_special(p, end_);
  }

  // The first byte from p on whose mark differs from `flip`'s bit (0: the first marked byte; all
  // ones: the first unmarked one), by the marks: a load of the word that p's bit lies in, instead
  // of a scan's compares of the bytes themselves, which shortens the chain from one token's end to
  // the next one's. The terminator, marked as string-special and no digit, ends the search.
  [[gnu::always_inline]] const char* next_marked(const char* p, const std::uint64_t* marks,
                                                 std::uint64_t flip) const {
    const auto at = static_cast<std::size_t>(p - begin_);
    const std::uint64_t* word = marks + at / 64;
    const std::uint64_t bits = (*word ^ flip) >> (at % 64);
    if (bits != 0) return p + __builtin_ctzll(bits);
    do {
      ++word;
    } while (*word == flip);
    return begin_ + (word - marks) * 64 + __builtin_ctzll(*word ^ flip);
  }

  const char* find_non_digit(const char* p) const {
    if constexpr (kMarked) return next_marked(p, marks_.digits, ~std::uint64_t{0});
    return kPadded ? kernels::find_non_digit_padded(p) : kernels::find_non_digit(p, end_);
  }

  // At the byte that breaks the grammar.
  const char* fail_at(Code code, const char* byte) {
    refusal_ = Refusal{code, byte};
    return nullptr;
  }
  // Where the text ends too early: at its last byte, or for an empty text at its start.
  const char* fail_at_end(Code code) {
    refusal_ = Refusal{code, end_ == begin_ ? begin_ : end_ - 1};
    return nullptr;
  }

  // Compact texts have no whitespace at all, so one comparison rules out most bytes.
  const char* skip_whitespace(const char* p) {
    while (before_end(p) && static_cast<unsigned char>(*p) <= ' ' &&
           grammar_bytes::is_whitespace(*p)) {
      ++p;
    }
    return p;
  }

  // Inlined into every container loop, so that a scalar member costs no call; only the containers
  // recurse. Compact texts have no whitespace between tokens, so it is dealt with out of line,
  // when the byte where a value should start turns out to be whitespace. `budget` is how many
  // containers may still be opened around the value, its own included; it is passed down the
  // recursion, so that it stays in a register.
  [[gnu::always_inline]] const char* read_value(const char* p, int budget) {
    if (p == end_) return fail_at_end(Code::EndInsideValue);
    // Strings and numbers are most values; they are told apart before the other kinds.
    const char first = *p;
    if (first == '"') {
      p = read_string(p, handler_.string_begin());
      if (p != nullptr) handler_.string_end();
      return p;
    }
    if (kernels::is_digit(first) || first == '-') return read_number(p);
    switch (first) {
      case '{':
        return read_container<true>(p, budget);
      case '[':
        return read_container<false>(p, budget);
      case 't':
        p = read_literal(p, "true");
        if (p != nullptr) handler_.boolean_value(true);
        return p;
      case 'f':
        p = read_literal(p, "false");
        if (p != nullptr) handler_.boolean_value(false);
        return p;
      case 'n':
        p = read_literal(p, "null");
        if (p != nullptr) handler_.null_value();
        return p;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        return read_value_after_whitespace(p, budget);
      default:
        return fail_at(Code::ValueMissing, p);
    }
  }

  template <bool kObject>
  [[gnu::always_inline]] const char* read_container(const char* p, int budget) {
    if constexpr (ChoosesContainers<Handler>) {
      if (!handler_.keeps_container(kObject)) return skip_container<kObject>(p, budget);
    }
    return kObject ? read_object(p, budget) : read_array(p, budget);
  }

  // Reads a container that the handler has no use for, reporting nothing.
  template <bool kObject>
  const char* skip_container(const char* p, int budget) {
    DiscardingHandler discarding;
    Grammar<DiscardingHandler, kPadded, kMarked> inner(begin_, end_, writable_, marks_, discarding);
    p = kObject ? inner.read_object(p, budget) : inner.read_array(p, budget);
    if (p == nullptr) refusal_ = inner.refusal_;
    return p;
  }

  // On whitespace where a value should start.
  [[gnu::noinline]] const char* read_value_after_whitespace(const char* p, int budget) {
    p = skip_whitespace(p);
    if (p == end_) return fail_at_end(Code::EndInsideValue);
    return read_value(p, budget);
  }

  // The first letter has been looked at; each further byte is consumed, then compared.
  const char* read_literal(const char* p, std::string_view literal) {
    ++p;
    for (std::size_t i = 1; i < literal.size(); ++i) {
      if (p == end_) return fail_at_end(Code::EndInsideValue);
      if (*p++ != literal[i]) return fail_at(Code::LiteralMisspelt, p - 1);
    }
    return p;
  }

  // Where the plain run from p ends, its bytes handed to `out`.
  template <class Out>
  [[gnu::always_inline]] const char* take_plain_run(const char* p, Out& out) {
    if constexpr (requires { in_place_cursor(out); }) {
      // Until the first escape, every byte is already where it belongs.
      InPlaceCursor& cursor = in_place_cursor(out);
      const char* run_end = cursor.at == p ? find_string_special(p)
                                           : kernels::move_plain_run_back(p, end_, cursor.at);
      cursor.at += run_end - p;
      return run_end;
    } else {
      const char* run_end = find_string_special(p);
      out.put_run(p, run_end);
      return run_end;
    }
  }

  // On the opening quote. Decoded bytes go to `sink`; a null one has the string checked alone. The
  // common string, one plain run and its closing quote, is read here, inlined; the rest in
  // read_string_rest.
  template <class Sink>
  [[gnu::always_inline]] const char* read_string(const char* p, Sink* sink) {
    if constexpr (!kDiscards<Sink>) {
      if (sink == nullptr) return read_string(p, static_cast<DiscardedString*>(nullptr));
    }
    ++p;
    OutputFor<Sink> out{};
    if constexpr (kInPlace<Sink>) {
      assert(writable_ != nullptr && "an in-place sink needs a writable text");
      out = OutputFor<Sink>::open(sink, writable_ + (p - begin_));
    } else if constexpr (!kDiscards<Sink>) {
      out.string = sink;
    }
    p = take_plain_run(p, out);
    if (is_at(p, '"')) {
      out.finish();
      return p + 1;
    }
    return read_string_rest(p, out);
  }

  // On the byte that ended a plain run: an escape, a raw control byte, or the end of the text.
  // `out` is where the next decoded byte goes.
  template <class Out>
  [[gnu::noinline]] const char* read_string_rest(const char* p, Out out) {
    if constexpr (std::is_same_v<Out, DiscardedOutput>) {
      // A string only checked: where the processor can, escapes and all are checked a block at a
      // time, and only a string that fails is read again here, to say where and why.
      if (const char* past = kernels::skip_checked_string(p, end_)) return past;
    }
    for (;;) {
      if (p == end_) {
        out.finish();
        return fail_at_end(Code::EndInsideString);
      }
      char byte = *p++;
      if (byte == '"') {
        // Only a string with an escape comes this far and is accepted.
        out.finish(true);
        return p;
      }
      if (byte != '\\') {
        out.finish();
        return fail_at(Code::ControlCharacterInString, p - 1);
      }
      // Escapes often follow each other at once (\u3053\u3093): no plain run to scan between them.
      for (;;) {
        p = read_escape(p, out);
        if (p == nullptr) {
          out.finish();
          return nullptr;
        }
        if (!is_at(p, '\\')) break;
        ++p;
      }
      p = take_plain_run(p, out);
    }
  }

  // After the backslash.
  template <class Out>
  [[gnu::always_inline]] const char* read_escape(const char* p, Out& out) {
    if (p == end_) return fail_at_end(Code::EndInsideString);
    const char letter = *p++;
    if (letter == 'u') return read_unicode_escape(p, out);
    const char plain = grammar_bytes::escaped_byte(letter);
    if (plain == 0) return fail_at(Code::EscapeInvalid, p - 1);
    out.put_byte(plain);
    return p;
  }

  // Four bytes after a `u`, consumed together whatever they are; a wrong one is reported at the
  // fourth. Stores the code unit in `unit`.
  const char* read_hex_group(const char* p, std::uint32_t& unit) {
    if (end_ - p < 4) return fail_at_end(Code::EndInsideString);
    const int combined = grammar_bytes::hex_group_value(p);
    p += 4;
    if (combined < 0) return fail_at(Code::EscapeInvalid, p - 1);
    unit = static_cast<std::uint32_t>(combined);
    return p;
  }

  // After `\u`. Case 1: a unit outside the surrogates is the character. Case 2: a trailing
  // surrogate first is unpaired. Case 3: a leading surrogate must be followed at once by `\u` and a
  // trailing surrogate; 3a the text ends, 3b no backslash, 3c no `u`, 3d the second unit is no
  // trailing surrogate.
  template <class Out>
  const char* read_unicode_escape(const char* p, Out& out) {
    std::uint32_t first;
    p = read_hex_group(p, first);
    if (p == nullptr) return nullptr;
    if (!unicode::is_surrogate(first)) {
      out.put_code_point(first);
      return p;
    }
    if (unicode::is_trailing_surrogate(first)) return fail_at(Code::SurrogateUnpaired, p - 1);
    if (p == end_) return fail_at_end(Code::EndInsideString);
    if (*p++ != '\\') return fail_at(Code::SurrogatePairIncomplete, p - 1);
    if (p == end_) return fail_at_end(Code::EndInsideString);
    if (*p++ != 'u') return fail_at(Code::SurrogatePairIncomplete, p - 1);
    std::uint32_t second;
    p = read_hex_group(p, second);
    if (p == nullptr) return nullptr;
    if (!unicode::is_trailing_surrogate(second)) return fail_at(Code::SurrogateUnpaired, p - 1);
    out.put_code_point(unicode::join_surrogates(first, second));
    return p;
  }

  // True when p is on `expected`, which is no zero byte; the loops below take that as the compact
  // form's path, which needs no whitespace skipped and no end check besides this one.
  bool is_at(const char* p, char expected) const { return before_end(p) && *p == expected; }

  enum class Separator { Comma, Close, Failed };

  // After an array element or an object member: on Comma, p is past the `,` that announces the
  // next one; on Close, it is on the closing bracket. Inlined into both loops, where the compact
  // form's comma, and then its closing bracket, cost one comparison each.
  template <bool kObject>
  [[gnu::always_inline]] Separator read_separator(const char*& p) {
    if (is_at(p, ',')) {
      ++p;
      return Separator::Comma;
    }
    if (is_at(p, kObject ? '}' : ']')) return Separator::Close;
    p = skip_whitespace(p);
    if (p == end_) {
      fail_at_end(kObject ? Code::EndInsideObject : Code::EndInsideArray);
      return Separator::Failed;
    }
    if (*p == (kObject ? '}' : ']')) return Separator::Close;
    if (*p != ',') {
      fail_at(kObject ? Code::ObjectSeparatorMissing : Code::ArraySeparatorMissing, p);
      return Separator::Failed;
    }
    ++p;
    return Separator::Comma;
  }

  // On the opening bracket: the budget is taken before the bracket is consumed, so the bracket
  // that would exhaust it is the one refused. Moves p past the bracket and any whitespace, to a
  // byte that the text must still have; false after a failure.
  template <bool kObject>
  [[gnu::always_inline]] bool open_container(const char*& p, int& budget) {
    if (--budget == 0) {
      fail_at(Code::NestingTooDeep, p);
      return false;
    }
    ++p;
    if constexpr (kObject) {
      handler_.object_begin();
    } else {
      handler_.array_begin();
    }
    p = skip_whitespace(p);
    if (p == end_) {
      fail_at_end(kObject ? Code::EndInsideObject : Code::EndInsideArray);
      return false;
    }
    return true;
  }

  [[gnu::noinline]] const char* read_array(const char* p, int budget) {
    if (!open_container<false>(p, budget)) return nullptr;
    if (*p != ']') {
      for (;;) {
        p = read_value(p, budget);
        if (p == nullptr) return nullptr;
        const Separator separator = read_separator<false>(p);
        if (separator == Separator::Close) break;
        if (separator == Separator::Failed) return nullptr;
        // After the comma: whitespace, then the next value, which read_value reads, the end of
        // the text included; only the close that would follow it needs a look here.
        if (before_end(p) && (*p == ']' || grammar_bytes::is_whitespace(*p))) {
          p = skip_whitespace(p);
          if (p == end_) return fail_at_end(Code::EndInsideValue);
          if (*p == ']') return fail_at(Code::CommaBeforeClose, p);
        }
      }
    }
    handler_.array_end();
    return p + 1;
  }

  [[gnu::noinline]] const char* read_object(const char* p, int budget) {
    if (!open_container<true>(p, budget)) return nullptr;
    if (*p != '}') {
      if (*p != '"') return fail_at(Code::KeyNotString, p);
      for (;;) {
        p = read_string(p, handler_.key_begin());
        if (p == nullptr) return nullptr;
        handler_.key_end();
        if (!is_at(p, ':')) {
          p = skip_whitespace(p);
          if (p == end_) return fail_at_end(Code::EndInsideObject);
          if (*p != ':') return fail_at(Code::ColonMissing, p);
        }
        p = read_value(p + 1, budget);
        if (p == nullptr) return nullptr;
        const Separator separator = read_separator<true>(p);
        if (separator == Separator::Close) break;
        if (separator == Separator::Failed) return nullptr;
        if (!is_at(p, '"')) {
          p = skip_whitespace(p);
          if (p == end_) return fail_at_end(Code::EndInsideValue);
          if (*p == '}') return fail_at(Code::CommaBeforeClose, p);
          if (*p != '"') return fail_at(Code::KeyNotString, p);
        }
      }
    }
    handler_.object_end();
    return p + 1;
  }

  bool is_digit_at(const char* p) const { return before_end(p) && kernels::is_digit(*p); }

  // On the `-` or the first digit. The numeral ends at the first byte that cannot continue it,
  // which is left for the caller to judge.
  //
  // The range test needs only the numeral's magnitude m, with its value in [10^(m-1), 10^m): the
  // count of integer digits, or minus the zeros that lead the fraction of 0.000ddd, plus the
  // exponent. That is the digit count of the significand plus the decimal exponent, which the
  // value itself is built from (to_json_number).
  [[gnu::always_inline]] const char* read_number(const char* p) {
    const char* start = p;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (p == end_) return fail_at_end(Code::EndInsideValue);
    const char* integer_begin = p;
    char first = *p++;
    if (!kernels::is_digit(first)) return fail_at(Code::NumberInvalid, p - 1);
    if (first == '0') {
      if (is_digit_at(p)) return fail_at(Code::NumberInvalid, p);
    } else {
      p = find_non_digit(p);
    }
    bool nonzero = first != '0';
    std::int64_t magnitude = nonzero ? p - integer_begin : 0;
    bool integer = true;

    if (is_at(p, '.')) {
      integer = false;
      ++p;
      if (p == end_) return fail_at_end(Code::EndInsideValue);
      if (!kernels::is_digit(*p)) return fail_at(Code::NumberInvalid, p);
      const char* fraction_begin = p;
      p = find_non_digit(p);
      if (!nonzero) {
        const char* digit = fraction_begin;
        while (digit != p && *digit == '0') ++digit;
        nonzero = digit != p;
        magnitude = fraction_begin - digit;
      }
    }

    bool zero = false;
    if (is_at(p, 'e') || is_at(p, 'E')) {
      integer = false;
      ++p;
      bool negative_exponent = false;
      if (is_at(p, '+') || is_at(p, '-')) negative_exponent = *p++ == '-';
      if (p == end_) return fail_at_end(Code::EndInsideValue);
      char digit = *p++;
      if (!kernels::is_digit(digit)) return fail_at(Code::NumberInvalid, p - 1);
      std::int64_t exponent_value = digit - '0';
      while (is_digit_at(p)) {
        std::int64_t next = exponent_value * 10 + (*p++ - '0');
        if (next > kMaxExponentValue) {
          // An exponent beyond 32 bits: overflow for a non-zero numeral scaled up, else zero.
          if (nonzero && !negative_exponent) return fail_at(Code::NumberOutsideRange, p - 1);
          p = find_non_digit(p);
          zero = true;
          break;
        }
        exponent_value = next;
      }
      magnitude += negative_exponent ? -exponent_value : exponent_value;
    }

    NumberToken token{std::string_view(start, static_cast<std::size_t>(p - start)), negative,
                      integer, zero};
    if (nonzero && !zero && !fits_in_double(token, magnitude)) {
      return fail_at(Code::NumberOutsideRange, p - 1);
    }
    handler_.number_value(token);
    return p;
  }

  // Below 10^308 the value is finite, from 10^309 on it rounds to infinity, and only in between
  // does the exact rounding decide.
  static bool fits_in_double(const NumberToken& token, std::int64_t magnitude) {
    if (magnitude <= 308) return true;
    if (magnitude >= 310) return false;
    return rounds_to_finite(token.numeral);
  }

  // Out of line: the double it converts into lives on the stack, and inlined into the container
  // loops it would make them guard their frames against overruns on every call.
  [[gnu::noinline]] static bool rounds_to_finite(std::string_view numeral) {
    double value;
    auto result = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value);
    return result.ec == std::errc{};
  }

  const char* begin_;
  const char* end_;
  char* writable_ = nullptr;  // begin_, when the text may be written to
  // A padded text's marks, when they were made before its reading; else none, and the runs of
  // plain bytes and of digits are scanned.
  TextMarks marks_;
  Handler& handler_;
  // Set by every failure before it is read; a grammar for a container leaves it unset until then.
  Refusal refusal_;
};

}  // namespace grammar_detail

template <GrammarHandler Handler>
std::optional<ParseError> read_json(std::string_view text, Handler& handler) {
  return grammar_detail::Grammar<Handler>(text, handler).read_text();
}

template <GrammarHandler Handler>
std::optional<ParseError> read_json(std::span<char> text, Handler& handler) {
  return grammar_detail::Grammar<Handler>({text.data(), text.size()}, handler, text.data())
      .read_text();
}

namespace grammar_detail {

// A padded text of up to kMarkedTextSize bytes, marked first, and read by the marks; out of line,
// so that the marks' room on the stack is taken only where they are made.
template <GrammarHandler Handler>
[[gnu::noinline]] std::optional<ParseError> read_marked_json(PaddedText text, Handler& handler) {
  constexpr std::size_t kWords = kernels::kMarkedTextSize / 64 + 1;
  std::array<std::uint64_t, kWords> specials;
  std::array<std::uint64_t, kWords> digits;
  kernels::mark_text(text.text.data(), text.text.size(), specials.data(), digits.data());
  return Grammar<Handler, true, true>(text, handler, {specials.data(), digits.data()}).read_text();
}

}  // namespace grammar_detail

template <GrammarHandler Handler>
std::optional<ParseError> read_json(PaddedText text, Handler& handler) {
  // A text long enough to have many tokens, where the processor marks a text quickly: the ends of
  // its plain runs and of its runs of digits are found by the marks.
  if (text.text.size() >= kernels::kShortestMarkedText &&
      text.text.size() <= kernels::kMarkedTextSize && kernels::marks_texts()) {
    return grammar_detail::read_marked_json(text, handler);
  }
  return grammar_detail::Grammar<Handler, true>(text, handler).read_text();
}

}  // namespace kestrilon::json
