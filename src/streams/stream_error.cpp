/*
 * Turns stream failures into text. Fixed errors take both their message and their class from one
 * switch evaluated through fixed_entry(), so message() and kind_of() cannot disagree, and
 * StreamError::fixed() gets its class the same way. Platform errors have no table here: their text
 * is built at run time from the words passed in and the code.
 */
#include "streams/stream_error.h"

#include <charconv>
#include <string>

namespace kestrilon::streams {
namespace {

struct FixedEntry {
  const char* message;
  StreamErrorKind kind;
};

// The one table of fixed errors. A value outside the enumeration gets no message, which lets the
// check below tie the table to kFixedErrorCount.
constexpr FixedEntry fixed_entry(FixedError error) {
  switch (error) {
    case FixedError::InvalidUtf8:
      return {"stream did not contain valid UTF-8", StreamErrorKind::InvalidData};
    case FixedError::ConsoleInputSurrogate:
      return {
          "Windows stdin in console mode does not support non-UTF-16 input; encountered unpaired "
          "surrogate",
          StreamErrorKind::InvalidData};
    case FixedError::ConsoleOutputNotUtf8:
      return {"Windows stdio in console mode does not support writing non-UTF-8 byte sequences",
              StreamErrorKind::InvalidData};
    case FixedError::WriteZero:
      return {"failed to write whole buffer", StreamErrorKind::WriteZero};
    case FixedError::WriteZeroBuffered:
      return {"failed to write the buffered data", StreamErrorKind::WriteZero};
    case FixedError::InputIsOutput:
      return {"input file is also the output", StreamErrorKind::Other};
  }
  return {nullptr, StreamErrorKind::Other};
}

// Relies on the enumerators running from 0 without gaps. With a count of 6, values 0 to 5 must
// have a message and 6 must have none, so a new error added without raising the count fails the
// last test.
constexpr bool table_matches_count() {
  for (int i = 0; i < kFixedErrorCount; ++i) {
    if (fixed_entry(static_cast<FixedError>(i)).message == nullptr) return false;
  }
  return fixed_entry(static_cast<FixedError>(kFixedErrorCount)).message == nullptr;
}
static_assert(table_matches_count(),
              "every FixedError needs a message, and kFixedErrorCount must "
              "count them");

// Independent of the locale; bytes above 0x7F in a translated message never match.
bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

const char* message(FixedError error) {
  return fixed_entry(error).message;
}

StreamErrorKind kind_of(FixedError error) {
  return fixed_entry(error).kind;
}

std::string platform_error_text(std::string text, std::int32_t code) {
  // Platform messages often end in a line break (Windows ends them in CR LF).
  std::size_t kept = text.size();
  while (kept > 0 && is_white_space(text[kept - 1])) --kept;
  text.resize(kept);

  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room.
  // to_chars writes no terminating zero, hence the append by range.
  char digits[16];
  const auto converted = std::to_chars(digits, digits + sizeof digits, code);
  text += " (os error ";
  text.append(digits, converted.ptr);
  text += ')';
  return text;
}

}  // namespace kestrilon::streams
