/*
 * Turns a ParseErrorCode into fixed English text through a switch that runs both at compile time
 * and at run time. A compile-time walk over the codes' numeric values checks the switch against
 * the declared count, so a mismatch stops the build. The public function only forwards to that
 * switch, and its views point at string literals, which last as long as the program.
 */
#include "json/parse_error.h"

namespace kestrilon::json {

namespace {

// The one table of descriptions. A value outside the enumeration gets none, which lets the check
// below tie the table to kParseErrorCodeCount.
constexpr std::string_view description_of(ParseErrorCode code) {
  switch (code) {
    case ParseErrorCode::EndInsideArray:
      return "EOF while parsing a list";
    case ParseErrorCode::EndInsideObject:
      return "EOF while parsing an object";
    case ParseErrorCode::EndInsideString:
      return "EOF while parsing a string";
    case ParseErrorCode::EndInsideValue:
      return "EOF while parsing a value";
    case ParseErrorCode::ColonMissing:
      return "expected `:`";
    case ParseErrorCode::ArraySeparatorMissing:
      return "expected `,` or `]`";
    case ParseErrorCode::ObjectSeparatorMissing:
      return "expected `,` or `}`";
    case ParseErrorCode::LiteralMisspelt:
      return "expected ident";
    case ParseErrorCode::ValueMissing:
      return "expected value";
    case ParseErrorCode::QuoteMissing:
      return "expected `\"`";
    case ParseErrorCode::EscapeInvalid:
      return "invalid escape";
    case ParseErrorCode::NumberInvalid:
      return "invalid number";
    case ParseErrorCode::NumberOutsideRange:
      return "number out of range";
    case ParseErrorCode::CodePointInvalid:
      return "invalid unicode code point";
    case ParseErrorCode::ControlCharacterInString:
      // The doubled backslashes keep the escapes as visible text; with single ones the literal
      // would hold a real zero byte, and the view, measured up to the first zero, would end after
      // the opening parenthesis.
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case ParseErrorCode::KeyNotString:
      return "key must be a string";
    case ParseErrorCode::KeyNotNumeric:
      return "invalid value: expected key to be a number in quotes";
    case ParseErrorCode::FloatKeyNotFinite:
      return "float key must be finite (got NaN or +/-inf)";
    case ParseErrorCode::SurrogateUnpaired:
      return "lone leading surrogate in hex escape";
    case ParseErrorCode::CommaBeforeClose:
      return "trailing comma";
    case ParseErrorCode::TextAfterValue:
      return "trailing characters";
    case ParseErrorCode::SurrogatePairIncomplete:
      return "unexpected end of hex escape";
    case ParseErrorCode::NestingTooDeep:
      return "recursion limit exceeded";
  }
  return {};
}

// Relies on the codes being numbered from 0 without gaps. With the 23 codes described above, 0 to
// 22 must have text and 23 none: a count of 24 fails in the loop, a count of 22 at the final test.
constexpr bool table_matches_count() {
  for (std::size_t i = 0; i < kParseErrorCodeCount; ++i) {
    if (description_of(static_cast<ParseErrorCode>(i)).empty()) return false;
  }
  return description_of(static_cast<ParseErrorCode>(kParseErrorCodeCount)).empty();
}
static_assert(table_matches_count(),
              "every ParseErrorCode needs a description, and kParseErrorCodeCount must count them");

}  // namespace

std::string_view description(ParseErrorCode code) {
  return description_of(code);
}

}  // namespace kestrilon::json
