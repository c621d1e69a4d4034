/*
 * Turns a failure code and a place in the text into a line and a column, and renders them as a
 * message. Positions come either from line feeds that the caller has already counted or from a
 * scan of the text up to the failing offset. The message is assembled from string views: fixed
 * wording from one table, and digits written into a buffer that the caller supplies. Those digit
 * views are good only while that buffer lives and is not used again; to_text copies the pieces
 * into a string of its own.
 */
#include "json/parse_error.h"

#include <charconv>
#include <cstring>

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

// Walks the values from 0 to kParseErrorCodeCount - 1, which must all have a description, then
// requires that the next value has none. A code added with its description just past the old count
// therefore stops the build until the count is raised.
constexpr bool table_matches_count() {
  for (std::size_t i = 0; i < kParseErrorCodeCount; ++i) {
    if (description_of(static_cast<ParseErrorCode>(i)).empty()) return false;
  }
  return description_of(static_cast<ParseErrorCode>(kParseErrorCodeCount)).empty();
}
static_assert(table_matches_count(),
              "every ParseErrorCode needs a description, and kParseErrorCodeCount must count them");

// The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so the conversion always
// fits and its error result need not be checked. The view points into `digits` and has no zero
// byte after it.
std::string_view decimal(std::uint64_t value, std::array<char, 20>& digits) {
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

}  // namespace

std::string_view description(ParseErrorCode code) {
  return description_of(code);
}

std::array<std::string_view, 5> text_pieces(const ParseError& error, ParseErrorTextBuffer& buffer) {
  const auto position = position_pieces(error.line, error.column, buffer);
  return {description(error.code), position[0], position[1], position[2], position[3]};
}

std::array<std::string_view, 4> position_pieces(std::uint64_t line, std::uint64_t column,
                                                ParseErrorTextBuffer& buffer) {
  // Line and column need separate arrays, since both views are in use at once.
  return {" at line ", decimal(line, buffer.line), " column ", decimal(column, buffer.column)};
}

std::string ParseError::to_text() const {
  ParseErrorTextBuffer buffer;
  std::string text;
  for (std::string_view piece : text_pieces(*this, buffer)) text.append(piece);
  return text;
}

ParseError make_parse_error(ParseErrorCode code, const TextPosition& position) {
  // Lines count from one, while the column is the number of bytes between the line's start and the
  // offset, so it is 0 at the very start of a line.
  return ParseError{code, position.line_feeds + 1, position.offset - position.line_start};
}

ParseError make_parse_error(std::string_view text, ParseErrorCode code, std::size_t offset) {
  TextPosition position{offset, 0, 0};
  const char* cursor = text.data();
  const char* end = text.data() + offset;
  // A line feed at `offset` itself is not counted, so a failure there belongs to the line it ends.
  while (cursor < end) {
    const void* found = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
    if (found == nullptr) break;
    ++position.line_feeds;
    cursor = static_cast<const char*>(found) + 1;
    position.line_start = static_cast<std::size_t>(cursor - text.data());
  }
  return make_parse_error(code, position);
}

}  // namespace kestrilon::json
