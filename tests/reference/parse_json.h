// The reference reader: one JSON text read into a value, on the program's own grammar, and a
// failure placed in its text as a line and a column. The tests, the fuzz targets and the bench
// hold the program's reading to it; the program itself builds no values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/grammar_contract.h"
#include "json/parse_error.h"
#include "reference/value.h"
#include "support/result.h"

namespace kestrilon::json {

/// Reads `text` as exactly one JSON value with nothing but JSON whitespace around it. Returns the
/// value, or the grammar's first failure; never a partial value. Any bytes are safe.
Result<JsonValue, ParseError> parse_json(std::string_view text);

/// The double that an accepted Double numeral stands for: its value correctly rounded to nearest.
double numeral_double(const NumberToken& token);

/// The JsonNumber of an accepted numeral: an integer that fits its kind as that integer, every
/// other numeral (-0 and the integers too large for 64 bits included) as a double.
JsonNumber to_json_number(const NumberToken& token);

/// Where a failure shows in a text that may hold line feeds: its line, counted from 1, and its
/// column, counted in bytes from the last line feed before it.
struct TextPlace {
  std::uint64_t line;
  std::uint64_t column;

  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

/// The place of the byte at `offset` (0 <= offset <= text.size()) of `text`, as it was read: the
/// column of that byte counted from 1, on the line after the line feeds up to and including it, so
/// that a line feed at fault stands at column 0 of the next line. An empty text, which has no byte,
/// gives line 1 column 0.
TextPlace place_in_text(std::string_view text, std::size_t offset);

/// "<description> at line <line> column <column>" for `error`, met reading `text`: the text of a
/// notice about a line of the program's input, where `text` is the line's trimmed text.
std::string parse_error_text(std::string_view text, const ParseError& error);

}  // namespace kestrilon::json
