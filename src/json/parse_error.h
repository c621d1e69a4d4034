// Why a JSON text was refused, and where: the words and the position users see in a notice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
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

/// A refusal: which failure, and the line (from 1) and column (in bytes) of its reported offset.
struct ParseError {
  ParseErrorCode code;
  std::uint64_t line;
  std::uint64_t column;

  /// "<description> at line <line> column <column>".
  std::string to_text() const;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

/// Room for the decimal digits of the line and the column while the pieces of a text are in use.
struct ParseErrorTextBuffer {
  std::array<char, 20> line;
  std::array<char, 20> column;
};

/// The text of `error` as the pieces in which it is written: the description, " at line ", the
/// line, " column ", the column. The digits live in `buffer`.
std::array<std::string_view, 5> text_pieces(const ParseError& error, ParseErrorTextBuffer& buffer);

/// The position part of that text for any line and column, in the same pieces: " at line ", the
/// line, " column ", the column. The digits live in `buffer`.
std::array<std::string_view, 4> position_pieces(std::uint64_t line, std::uint64_t column,
                                                ParseErrorTextBuffer& buffer);

/// Where a failure is reported: `offset` bytes into the text, after `line_feeds` line feeds, the
/// last of which ends `line_start` bytes in (0 when there is none).
struct TextPosition {
  std::size_t offset;
  std::uint64_t line_feeds;
  std::size_t line_start;
};

/// The error for `code` reported at `position`: the line is 1 plus the line feeds before it, the
/// column its offset less the bytes up to and including the last of those line feeds.
ParseError make_parse_error(ParseErrorCode code, const TextPosition& position);

/// The same at byte offset `offset` of `text` (0 <= offset <= text.size()), with the line feeds
/// counted among the text's first `offset` bytes: for a text that is still as it was read.
ParseError make_parse_error(std::string_view text, ParseErrorCode code, std::size_t offset);

}  // namespace kestrilon::json
