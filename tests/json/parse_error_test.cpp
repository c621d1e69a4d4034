/*
 * Fixes the wording and the position arithmetic of parse errors without running the parser.
 * Descriptions are compared code by code, positions are computed by make_parse_error from a text
 * and a byte offset, and to_text is checked on errors built by hand.
 */
#include "json/parse_error.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrilon::json {
namespace {

TEST(ParseErrorDescription, EveryMemberHasItsFixedText) {
  // Indexed by the numeric value of ParseErrorCode, so the order here must follow the enumeration.
  // A new code needs its text at the same place; a text too many does not compile.
  const char* expected[kParseErrorCodeCount] = {
      "EOF while parsing a list",
      "EOF while parsing an object",
      "EOF while parsing a string",
      "EOF while parsing a value",
      "expected `:`",
      "expected `,` or `]`",
      "expected `,` or `}`",
      "expected ident",
      "expected value",
      "expected `\"`",
      "invalid escape",
      "invalid number",
      "number out of range",
      "invalid unicode code point",
      "control character (\\u0000-\\u001F) found while parsing a string",
      "key must be a string",
      "invalid value: expected key to be a number in quotes",
      "float key must be finite (got NaN or +/-inf)",
      "lone leading surrogate in hex escape",
      "trailing comma",
      "trailing characters",
      "unexpected end of hex escape",
      "recursion limit exceeded",
  };
  for (std::size_t i = 0; i < kParseErrorCodeCount; ++i) {
    EXPECT_EQ(description(static_cast<ParseErrorCode>(i)), expected[i]) << "member " << i;
  }
}

TEST(ParseErrorPosition, LineAndColumnCountBytesAfterTheLastLineFeed) {
  struct Row {
    std::string text;
    std::size_t offset;
    std::uint64_t line;
    std::uint64_t column;
  };
  const Row rows[] = {
      {"", 0, 1, 0},     {"abc", 3, 1, 3},       {"a\nb", 1, 1, 1},      {"a\nb", 2, 2, 0},
      {"a\nb", 3, 2, 1}, {"\n\n\nxyz", 5, 4, 2}, {"\xc3\xa9x", 3, 1, 3}, {"ab\ncd\nef", 9, 3, 3},
  };
  for (const Row& row : rows) {
    ParseError error = make_parse_error(row.text, ParseErrorCode::ValueMissing, row.offset);
    EXPECT_EQ(error.line, row.line) << row.text << " @" << row.offset;
    EXPECT_EQ(error.column, row.column) << row.text << " @" << row.offset;
  }
}

TEST(ParseErrorText, DescriptionLineAndColumn) {
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((ParseError{ParseErrorCode::CommaBeforeClose, 1, 4}).to_text(),
            "trailing comma at line 1 column 4");
  // The largest 64-bit line number must print in full and unsigned.
  EXPECT_EQ((ParseError{ParseErrorCode::QuoteMissing, 18446744073709551615u, 0}).to_text(),
            "expected `\"` at line 18446744073709551615 column 0");
}

}  // namespace
}  // namespace kestrilon::json
