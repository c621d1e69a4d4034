// Lines meant as events that the filter passes over, or reads otherwise than some other readers
// do: what --check says of a line besides refusing it. Only the line's top-level value counts,
// and a line that is plainly another record is none of these.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "json/padded_text.h"
#include "json/parse_error.h"
#include "support/result.h"

namespace kestrilon::translator {

/// The kinds of line meant as an event, in the order of their texts.
enum class MissedEventKind {
  EnvelopeNotString,  ///< `type` is "event", but `envelope` is missing or not a string.
  TypeMissing,        ///< `envelope` is a string, and there is no `type`.
  TypeNotExact,       ///< `type` is "event" only once case and white space around it are ignored.
  NameMisspelt,    ///< A name near `type` or `envelope`, where that name is missing, would make an
                   ///< event.
  MemberRepeated,  ///< `type` or `envelope` is given twice, and the line reads otherwise where
                   ///< the first counts: an event in one reading alone, or another envelope.
  EventInArray,    ///< The line is an array, and one of its elements is an event object.
  EventInString,   ///< The line is a string, and its text is an event line.
};
inline constexpr std::size_t kMissedEventKindCount = 7;

/// The name of the rule by which a line of `kind` is meant as an event, as a finding of --check
/// names it (its `rule`): `envelope_not_string`, `type_missing`, `type_not_exact`,
/// `name_misspelt`, `member_repeated`, `event_in_array`, `event_in_string`.
std::string_view rule_name(MissedEventKind kind);

/// One of the two members that decide an event.
enum class EventMember { Type, Envelope };

/// What a member's value is, as a notice names it.
enum class ValueKind { Missing, Null, True, False, Number, String, Array, Object };
inline constexpr std::size_t kValueKindCount = 8;

/// A line meant as an event: its kind and the byte it points at.
struct MissedEvent {
  MissedEventKind kind;
  /// The 0-based offset, in the text read, of the byte the notice points at: the opening quote of
  /// the member's name or the value concerned, or the bracket of an array's event object.
  std::size_t offset;
  /// NameMisspelt: the member meant; MemberRepeated: the member given twice. Otherwise Envelope
  /// for EnvelopeNotString, Type for TypeMissing and TypeNotExact, and unused for the rest.
  EventMember member = EventMember::Type;
  /// EnvelopeNotString: what `envelope` is (never String).
  ValueKind value = ValueKind::Missing;
  /// NameMisspelt: the name as it reads decoded, a view into the text read.
  std::string_view name = {};

  friend bool operator==(const MissedEvent&, const MissedEvent&) = default;
};

/// What --check makes of a well-formed line.
struct CheckedLine {
  /// The filter writes the records of this line.
  bool event = false;
  /// The line is meant as an event but the filter passes it over, or readers differ on it.
  std::optional<MissedEvent> missed;

  friend bool operator==(const CheckedLine&, const CheckedLine&) = default;
};

/// Reads `text` as one JSON text, as RecordReader::read reads a line, in one pass: the same
/// failures at the same positions, the same selection of events, and beside it the missed event
/// of the line, if any. The text's strings may be decoded where they stand, so its bytes change
/// and a missed event's name is a view into them.
Result<CheckedLine, json::ParseError> check_line(json::PaddedText text);

/// The longest name that NameMisspelt can name: one more byte than `envelope`.
inline constexpr std::size_t kMisspeltNameMaxSize = 9;

/// The words a notice gives for a missed event, with no position: for instance
/// `not an event: "envelope" is a number, not a string`. They are put together where the value
/// stands, without allocating.
class MissedEventText {
 public:
  explicit MissedEventText(const MissedEvent& missed);
  MissedEventText(const MissedEventText&) = delete;
  MissedEventText& operator=(const MissedEventText&) = delete;
  std::string_view view() const { return {bytes_.data(), size_}; }

  /// Room for the longest text: a misspelt name whose every byte takes a six-byte escape.
  static constexpr std::size_t kMaxSize = 256;

 private:
  std::array<char, kMaxSize> bytes_;
  std::size_t size_ = 0;
};

}  // namespace kestrilon::translator
