/*
 * Holds the text that description gives for the codes from 0 up to kParseErrorCodeCount against a
 * table of literals, so that a changed wording or a shifted code shows up as a failure.
 */
#include "json/parse_error.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace kestrilon::json {
namespace {

TEST(ParseErrorDescription, EveryMemberHasItsFixedText) {
  // A row's place is the numeric value of its code, so the rows must follow the order of the
  // enumerators. More rows than kParseErrorCodeCount would not compile.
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

}  // namespace
}  // namespace kestrilon::json
