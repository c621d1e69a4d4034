// Why a JSON text was refused, and where: the failure that the grammar hands over, and the words
// of each failure that users see in a notice.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrilon::json {

/// The kinds of reading failure, in the order of their fixed descriptions.
enum class ParseErrorCode {
  EndInsideArray,            ///< The text ends inside an array.
  EndInsideObject,           ///< The text ends inside an object.
  EndInsideString,           ///< The text ends inside a string or an escape.
  EndInsideValue,            ///< The text ends where a value, a literal or a number goes on.
  ColonMissing,              ///< A key is not followed by a colon.
  ArraySeparatorMissing,     ///< An element is followed by neither `,` nor `]`.
  ObjectSeparatorMissing,    ///< A member is followed by neither `,` nor `}`.
  LiteralMisspelt,           ///< A letter of true, false or null differs.
  ValueMissing,              ///< A value should begin at a byte that begins none.
  QuoteMissing,              ///< Not raised by the reader.
  EscapeInvalid,             ///< A backslash escape or a \u group is malformed.
  NumberInvalid,             ///< A numeral breaks the number grammar.
  NumberOutsideRange,        ///< A numeral's value is beyond the range of a double.
  CodePointInvalid,          ///< Not raised by the reader.
  ControlCharacterInString,  ///< A raw byte 0x00 to 0x1F inside a string.
  KeyNotString,              ///< An object key does not begin with a quotation mark.
  KeyNotNumeric,             ///< Not raised by the reader.
  FloatKeyNotFinite,         ///< Not raised by the reader.
  SurrogateUnpaired,         ///< A \u escape yields a lone surrogate.
  CommaBeforeClose,          ///< A comma is followed by `]` or `}`.
  TextAfterValue,            ///< Something other than whitespace follows the value.
  SurrogatePairIncomplete,   ///< A leading surrogate escape is not followed by `\u`.
  NestingTooDeep,            ///< A 128th array or object would be open at once.
};
inline constexpr std::size_t kParseErrorCodeCount = 23;

/// The fixed English description of `code`.
std::string_view description(ParseErrorCode code);

/// A refused text: which failure, and where it shows, as the offset from 0 of the byte at fault in
/// the text as it was read. That is the byte which breaks the grammar, whether it was consumed or
/// only looked at (of a \u group, its fourth byte); a text that ends too early is at fault at its
/// last byte, and an empty text, which has none, at 0. A notice turns the offset into a column.
struct ParseError {
  ParseErrorCode code;
  std::size_t offset;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

}  // namespace kestrilon::json
