#include "translator/missed_events.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "json/grammar.h"
#include "json/grammar_bytes.h"
#include "translator/action_records.h"
#include "translator/string_escapes.h"
#include "translator/trim.h"

namespace kestrilon::translator {
namespace {

constexpr std::string_view kTypeMember = event_mapping::kTypeMember;
constexpr std::string_view kEnvelopeMember = event_mapping::kEnvelopeMember;

static_assert(kEnvelopeMember.size() + 1 == kMisspeltNameMaxSize);

// Names and the `type` value are compared with their ASCII letters folded to lower case: the
// names and the value sought are ASCII, and no other character folds to one of their letters.
constexpr char folded(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

constexpr bool equal_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (folded(text[i]) != lower[i]) return false;
  }
  return true;
}

// Whether `name`, once folded, is `target` or one edit away from it: a byte inserted, deleted or
// replaced, or two neighbours swapped. Bytes are compared, so a name with a character beyond
// ASCII is never near, since no such character is one byte.
constexpr bool is_near_name(std::string_view name, std::string_view target) {
  if (name.size() + 1 < target.size() || name.size() > target.size() + 1) return false;
  std::size_t same = 0;
  while (same < name.size() && same < target.size() && folded(name[same]) == target[same]) ++same;
  if (same == name.size() && same == target.size()) return true;
  if (name.size() > target.size()) return equal_folded(name.substr(same + 1), target.substr(same));
  if (name.size() < target.size()) return equal_folded(name.substr(same), target.substr(same + 1));
  if (equal_folded(name.substr(same + 1), target.substr(same + 1))) return true;
  return same + 1 < name.size() && folded(name[same]) == target[same + 1] &&
         folded(name[same + 1]) == target[same] &&
         equal_folded(name.substr(same + 2), target.substr(same + 2));
}

static_assert(is_near_name("Type", "type") && is_near_name("tpye", "type") &&
              is_near_name("typ", "type") && is_near_name("types", "type") &&
              is_near_name("tyqe", "type") && is_near_name("ENVLOPE", "envelope") &&
              !is_near_name("ty", "type") && !is_near_name("kind", "type") &&
              !is_near_name("ypte", "type") && !is_near_name("tpey", "type"));

// A first look that most names fail, inlined where names are read: a name one edit or less from
// `target` has `target`'s first or second letter among its own first two, wherever the edit is,
// and likewise at the end.
constexpr bool may_be_near_name(std::string_view name, std::string_view target) {
  if (name.size() + 1 < target.size() || name.size() > target.size() + 1) return false;
  const auto among = [](char a, char b, char x, char y) {
    a = folded(a);
    b = folded(b);
    return a == x || a == y || b == x || b == y;
  };
  const std::size_t n = name.size();
  const std::size_t t = target.size();
  return among(name[0], name[1], target[0], target[1]) &&
         among(name[n - 1], name[n - 2], target[t - 1], target[t - 2]);
}

// Every edit of `target` is near, and the first look keeps it: each byte replaced or inserted
// anywhere, each byte deleted, each letter in upper case, each pair swapped. The bytes tried are
// the names' letters in both cases and one other byte, which stands for every byte that folds to
// none of them, since both tests only compare folded bytes with the names' letters.
constexpr bool first_look_keeps_near_names(std::string_view target) {
  std::array<char, kMisspeltNameMaxSize + 1> bytes{};
  const auto kept = [&](std::size_t size) {
    const std::string_view name(bytes.data(), size);
    return is_near_name(name, target) && may_be_near_name(name, target);
  };
  const auto start = [&] { target.copy(bytes.data(), target.size()); };
  for (std::size_t at = 0; at <= target.size(); ++at) {
    for (const char byte : std::string_view("typenlovTYPENLOV_")) {
      start();
      bytes[at] = byte;
      if (at < target.size() && !kept(target.size())) return false;  // replaced
      start();
      target.substr(at).copy(bytes.data() + at + 1, target.size() - at);
      bytes[at] = byte;
      if (!kept(target.size() + 1)) return false;  // inserted
    }
    if (at == target.size()) break;
    start();
    target.substr(at + 1).copy(bytes.data() + at, target.size() - at - 1);
    if (!kept(target.size() - 1)) return false;  // deleted
    start();
    bytes[at] = static_cast<char>(bytes[at] - 'a' + 'A');
    if (!kept(target.size())) return false;  // one letter in upper case
    if (at + 1 < target.size()) {
      start();
      std::swap(bytes[at], bytes[at + 1]);
      if (!kept(target.size())) return false;  // swapped
    }
  }
  return true;
}
static_assert(first_look_keeps_near_names(kTypeMember) &&
              first_look_keeps_near_names(kEnvelopeMember));

// A `type` value that is "event" once case and the white space around it are ignored.
bool is_loose_event_type(std::string_view value) {
  return equal_folded(trim_white_space(value), event_mapping::kEventType);
}

// What a member-level object holds of the members that decide an event, and of the names near
// them, as the grammar reads its members in order. Every string kept is decoded where it stands,
// so the views stay valid while the line is read.
struct EventMembers {
  // A name near a member's, standing where that member is missing: the last one, as it would
  // count under the right name.
  struct NearName {
    std::string_view name;
    std::size_t offset = 0;
    bool makes_event = false;  // `type`: its value is "event"; `envelope`: it is a string
  };

  int type_count = 0;
  std::optional<std::string_view> first_type;  // each string value, nothing for another value
  std::optional<std::string_view> last_type;
  std::size_t type_offset = 0;         // the last `type` name
  std::size_t type_value_offset = 0;   // the last `type` value, when a string
  std::size_t type_repeat_offset = 0;  // the second `type` name
  int envelope_count = 0;
  std::optional<std::string_view> first_envelope;  // each string value, decoded
  std::string_view last_envelope_text;
  ValueKind last_envelope = ValueKind::Missing;
  std::size_t envelope_offset = 0;         // the last `envelope` name
  std::size_t envelope_repeat_offset = 0;  // the second `envelope` name
  std::optional<NearName> near_type;
  std::optional<NearName> near_envelope;
  std::size_t first_name_offset = 0;
  bool has_name = false;

  bool is_event() const { return is_event(last_type, last_envelope == ValueKind::String); }
  bool is_event_when_first_counts() const {
    return is_event(first_type, first_envelope.has_value());
  }

  // The selection rule itself decides, given whether the envelope is a string.
  static bool is_event(std::optional<std::string_view> type, bool envelope_is_string) {
    constexpr std::string_view kAnyText;
    return event_mapping::select(type, envelope_is_string ? std::optional(kAnyText) : std::nullopt)
        .has_value();
  }

  CheckedLine checked() const {
    // Most objects are other records, told at once: no string envelope, no name given twice or
    // near a missing one, and a `type` that is no event's.
    if (last_envelope != ValueKind::String && type_count < 2 && envelope_count < 2 && !near_type &&
        !near_envelope && !is_event(last_type, true)) {
      return {};
    }
    // And most events: each member once, and no near name to read otherwise.
    const bool event = is_event();
    if (event && type_count < 2 && envelope_count < 2) return {true, std::nullopt};
    return {event, missed()};
  }

  // Whether the object reads otherwise when the first of each repeated member counts than when the
  // last one does: an event in one reading alone, or both events with other envelopes.
  bool readings_differ() const {
    const bool event = is_event();
    if (event != is_event_when_first_counts()) return true;
    return event && envelope_count > 1 && *first_envelope != last_envelope_text;
  }

  // What --check says of the object. Case by case: a member given twice matters when the readings
  // differ; otherwise an event is fine; then names near the missing members that
  // would make it an event; then `type` "event" without a string envelope; then a string envelope
  // without a `type` or with a `type` that is "event" only loosely.
  std::optional<MissedEvent> missed() const {
    const bool event = is_event();
    if ((type_count > 1 || envelope_count > 1) && readings_differ()) {
      const bool type_differs = is_event(first_type, true) != is_event(last_type, true);
      const bool by_type = type_count > 1 && (envelope_count < 2 || type_differs);
      return MissedEvent{.kind = MissedEventKind::MemberRepeated,
                         .offset = by_type ? type_repeat_offset : envelope_repeat_offset,
                         .member = by_type ? EventMember::Type : EventMember::Envelope};
    }
    if (event) return std::nullopt;

    const bool type_is_event = is_event(last_type, true);
    const bool envelope_is_string = last_envelope == ValueKind::String;
    const bool type_fixed = type_count == 0 && near_type && near_type->makes_event;
    const bool envelope_fixed = envelope_count == 0 && near_envelope && near_envelope->makes_event;
    if ((type_is_event || type_fixed) && (envelope_is_string || envelope_fixed)) {
      const bool by_type =
          type_fixed && (!envelope_fixed || near_type->offset < near_envelope->offset);
      const NearName& near = by_type ? *near_type : *near_envelope;
      return MissedEvent{.kind = MissedEventKind::NameMisspelt,
                         .offset = near.offset,
                         .member = by_type ? EventMember::Type : EventMember::Envelope,
                         .name = near.name};
    }
    if (type_is_event) {
      return MissedEvent{
          .kind = MissedEventKind::EnvelopeNotString,
          .offset = last_envelope == ValueKind::Missing ? type_offset : envelope_offset,
          .member = EventMember::Envelope,
          .value = last_envelope};
    }
    if (!envelope_is_string) return std::nullopt;
    if (type_count == 0) {
      return MissedEvent{.kind = MissedEventKind::TypeMissing, .offset = envelope_offset};
    }
    if (last_type && is_loose_event_type(*last_type)) {
      return MissedEvent{.kind = MissedEventKind::TypeNotExact, .offset = type_value_offset};
    }
    return std::nullopt;
  }
};

// The handler that check_line reads with. It keeps what EventMembers needs of the members of a
// top-level object, and of each object that a top-level array holds; a top-level string is kept
// whole, to be read again as a line. Every other value is only checked: containers further down
// are declined, so the grammar reports nothing inside them.
class CheckHandler {
 public:
  using Sink = json::InPlaceString;

  /// `text` is what the grammar reads; `rereads` whether a top-level string is read again.
  CheckHandler(std::string_view text, bool rereads) : begin_(text.data()), rereads_(rereads) {}

  void null_value() { member_value(ValueKind::Null); }
  void boolean_value(bool truth) { member_value(truth ? ValueKind::True : ValueKind::False); }
  void number_value(const json::NumberToken&) { member_value(ValueKind::Number); }

  Sink* string_begin() {
    if (!at_members_) return depth_ == 0 ? &top_string_ : nullptr;
    switch (current_) {
      case Member::Type:
      case Member::NearType:
      case Member::Envelope:
        return &value_;
      case Member::NearEnvelope:
      case Member::Other:
        return nullptr;
    }
    return nullptr;
  }
  void string_end() {
    if (!at_members_) return;
    std::string_view value;
    if (current_ != Member::Other && current_ != Member::NearEnvelope) value = view(value_);
    switch (current_) {
      case Member::Type:
        members_.type_value_offset = quote_offset(value_);
        note_type(value);
        break;
      case Member::NearType:
        members_.near_type->makes_event = EventMembers::is_event(value, true);
        break;
      case Member::Envelope:
        note_envelope(ValueKind::String, value);
        break;
      case Member::NearEnvelope:
        members_.near_envelope->makes_event = true;
        break;
      case Member::Other:
        break;
    }
  }

  Sink* key_begin() { return at_members_ ? &key_ : nullptr; }
  void key_end() {
    if (!at_members_) return;
    const std::string_view name = view(key_);
    if (!top_is_object_ && !members_.has_name) {
      members_.has_name = true;
      members_.first_name_offset = quote_offset(key_);
    }
    // Most names are neither of the members' nor near them, and their size tells of many.
    if (name == kTypeMember) {
      current_ = Member::Type;
      const std::size_t offset = quote_offset(key_);
      if (++members_.type_count == 2) members_.type_repeat_offset = offset;
      members_.type_offset = offset;
      // Until its value is read: a container, declined, is not a string.
      note_type(std::nullopt);
    } else if (name == kEnvelopeMember) {
      current_ = Member::Envelope;
      const std::size_t offset = quote_offset(key_);
      if (++members_.envelope_count == 2) members_.envelope_repeat_offset = offset;
      members_.envelope_offset = offset;
    } else if ((members_.type_count == 0 && is_near_size(name, kTypeMember)) ||
               (members_.envelope_count == 0 && is_near_size(name, kEnvelopeMember))) {
      current_ = near_member(name);
    } else {
      current_ = Member::Other;
    }
  }

  // The top-level value, object or array, and the objects a top-level array holds are read
  // member by member; every other container is only checked.
  bool keeps_container(bool is_object) {
    if (depth_ == 0) return true;
    if (depth_ == 1 && !top_is_object_) return is_object;
    member_value(is_object ? ValueKind::Object : ValueKind::Array);
    return false;
  }
  void object_begin() {
    if (depth_ == 0) top_is_object_ = true;
    enter();
    // The top-level object's are new; each object of a top-level array has its own.
    if (at_members_ && depth_ == 2) members_ = EventMembers{};
  }
  void array_begin() { enter(); }
  void object_end() {
    if (depth_ == 2 && !element_event_ && members_.is_event()) {
      element_event_ = brace_offset(members_.first_name_offset);
    }
    leave();
  }
  void array_end() { leave(); }

  /// What --check makes of the text, once the grammar has accepted it.
  CheckedLine result() {
    if (top_is_object_) return members_.checked();
    if (element_event_) {
      return {false, MissedEvent{.kind = MissedEventKind::EventInArray, .offset = *element_event_}};
    }
    if (rereads_ && top_string_.decoded.data() != nullptr && is_event_line(top_string_)) {
      return {false, MissedEvent{.kind = MissedEventKind::EventInString,
                                 .offset = quote_offset(top_string_)}};
    }
    return {};
  }

 private:
  enum class Member { Other, Type, Envelope, NearType, NearEnvelope };

  static std::string_view view(const Sink& sink) {
    return {sink.decoded.data(), sink.decoded.size()};
  }
  // A decoded string begins where its bytes began, one byte after its opening quote.
  std::size_t quote_offset(const Sink& sink) const {
    return static_cast<std::size_t>(sink.decoded.data() - begin_) - 1;
  }
  // The opening bracket of an object whose first name's quote is at `name_offset`: only JSON
  // white space stands between them, which decoding never writes over.
  std::size_t brace_offset(std::size_t name_offset) const {
    std::size_t offset = name_offset - 1;
    while (json::grammar_bytes::is_whitespace(begin_[offset])) --offset;
    return offset;
  }

  static bool is_near_size(std::string_view name, std::string_view target) {
    return name.size() - (target.size() - 1) <= 2;
  }

  // A name of a size near the members': whether it is near one, and which. A near name counts
  // only where the right one is missing, so none is looked for once the right one was read.
  [[gnu::noinline]] Member near_member(std::string_view name) {
    const auto near = [&](std::string_view target, int right_count,
                          std::optional<EventMembers::NearName>& noted) {
      if (right_count != 0 || !may_be_near_name(name, target) || !is_near_name(name, target)) {
        return false;
      }
      noted = EventMembers::NearName{name, quote_offset(key_)};
      return true;
    };
    if (near(kTypeMember, members_.type_count, members_.near_type)) return Member::NearType;
    if (near(kEnvelopeMember, members_.envelope_count, members_.near_envelope)) {
      return Member::NearEnvelope;
    }
    return Member::Other;
  }

  // Members are read in the top-level object, or in an object that a top-level array holds.
  void enter() {
    ++depth_;
    at_members_ = top_is_object_ ? depth_ == 1 : depth_ == 2;
  }
  void leave() {
    --depth_;
    at_members_ = top_is_object_ ? depth_ == 1 : depth_ == 2;
  }

  void note_type(std::optional<std::string_view> value) {
    if (members_.type_count == 1) members_.first_type = value;
    members_.last_type = value;
  }
  void note_envelope(ValueKind value, std::string_view text = {}) {
    if (members_.envelope_count == 1) {
      members_.first_envelope = value == ValueKind::String ? std::optional(text) : std::nullopt;
    }
    members_.last_envelope = value;
    members_.last_envelope_text = text;
  }
  void member_value(ValueKind value) {
    if (!at_members_) return;
    if (current_ == Member::Envelope) note_envelope(value);
  }

  // The rare case: the text of a top-level string, read as the line loop reads a line. Its bytes
  // are decoded in place already, and may be decoded once more.
  static bool is_event_line(Sink& string) {
    const std::string_view line = trim_white_space(view(string));
    if (line.empty() || line.front() != '{') return false;
    std::span<char> text(string.decoded.data() + (line.data() - string.decoded.data()),
                         line.size());
    CheckHandler inner(line, false);
    if (json::read_json(text, inner)) return false;
    return inner.result().event;
  }

  const char* begin_;
  bool rereads_;
  Sink key_;
  Sink value_;
  Sink top_string_;
  EventMembers members_;
  Member current_ = Member::Other;
  int depth_ = 0;
  bool top_is_object_ = false;
  bool at_members_ = false;                   // where the names and values of members are read
  std::optional<std::size_t> element_event_;  // the first event object of a top-level array
};

// Every text in one place, tied to the member counts by the checks below. A value outside the
// enumeration gets none.
constexpr std::string_view lead_of(MissedEventKind kind) {
  switch (kind) {
    case MissedEventKind::EnvelopeNotString:
      return "not an event: \"envelope\" is ";
    case MissedEventKind::TypeMissing:
      return "not an event: \"envelope\" is a string but \"type\" is missing";
    case MissedEventKind::TypeNotExact:
      return "not an event: \"type\" is not exactly \"event\" (case and spaces count)";
    case MissedEventKind::NameMisspelt:
      return "not an event: member \"";
    case MissedEventKind::MemberRepeated:
      return "ambiguous event: \"";
    case MissedEventKind::EventInArray:
      return "not an event: an event object inside an array (each event stands on a line of its "
             "own)";
    case MissedEventKind::EventInString:
      return "not an event: an event line inside a string (the line is encoded twice)";
  }
  return {};
}

constexpr std::string_view rule_of(MissedEventKind kind) {
  switch (kind) {
    case MissedEventKind::EnvelopeNotString:
      return "envelope_not_string";
    case MissedEventKind::TypeMissing:
      return "type_missing";
    case MissedEventKind::TypeNotExact:
      return "type_not_exact";
    case MissedEventKind::NameMisspelt:
      return "name_misspelt";
    case MissedEventKind::MemberRepeated:
      return "member_repeated";
    case MissedEventKind::EventInArray:
      return "event_in_array";
    case MissedEventKind::EventInString:
      return "event_in_string";
  }
  return {};
}

constexpr std::string_view value_words(ValueKind value) {
  switch (value) {
    case ValueKind::Missing:
      return "missing";
    case ValueKind::Null:
      return "null";
    case ValueKind::True:
      return "true";
    case ValueKind::False:
      return "false";
    case ValueKind::Number:
      return "a number";
    case ValueKind::String:
      return "a string";
    case ValueKind::Array:
      return "an array";
    case ValueKind::Object:
      return "an object";
  }
  return {};
}

template <class Enum, class Text>
constexpr bool covers(std::size_t count, Text text) {
  for (std::size_t i = 0; i < count; ++i) {
    if (text(static_cast<Enum>(i)).empty()) return false;
  }
  return text(static_cast<Enum>(count)).empty();
}
static_assert(covers<MissedEventKind>(kMissedEventKindCount, lead_of),
              "every MissedEventKind needs a text, and kMissedEventKindCount must count them");
static_assert(covers<MissedEventKind>(kMissedEventKindCount, rule_of),
              "every MissedEventKind needs a rule name, and kMissedEventKindCount must count them");
static_assert(covers<ValueKind>(kValueKindCount, value_words),
              "every ValueKind needs words, and kValueKindCount must count them");

constexpr std::string_view member_name(EventMember member) {
  return member == EventMember::Type ? kTypeMember : kEnvelopeMember;
}

// Appends to `at` the bytes of `name` as a JSON string writes them, without the quotes, and
// returns past them.
char* put_escaped_name(char* at, std::string_view name) {
  put_escaped(name.substr(0, kMisspeltNameMaxSize),
              [&at](std::string_view piece) { at += piece.copy(at, piece.size()); });
  return at;
}

}  // namespace

Result<CheckedLine, json::ParseError> check_line(json::PaddedText text) {
  const std::string_view read(text.text.data(), text.text.size());
  CheckHandler handler(read, true);
  if (auto failure = json::read_json(text, handler)) return Failure{*failure};
  return handler.result();
}

// Every lead, a name escaped in full and the longest words after it fit in the text's room.
constexpr bool texts_fit() {
  for (std::size_t i = 0; i < kMissedEventKindCount; ++i) {
    const std::size_t lead = lead_of(static_cast<MissedEventKind>(i)).size();
    if (lead + 6 * kMisspeltNameMaxSize + 80 > MissedEventText::kMaxSize) return false;
  }
  return true;
}
static_assert(texts_fit());

std::string_view rule_name(MissedEventKind kind) {
  return rule_of(kind);
}

MissedEventText::MissedEventText(const MissedEvent& missed) {
  char* at = bytes_.data();
  const auto put = [&at](std::string_view piece) { at += piece.copy(at, piece.size()); };
  put(lead_of(missed.kind));
  switch (missed.kind) {
    case MissedEventKind::EnvelopeNotString:
      put(value_words(missed.value));
      if (missed.value != ValueKind::Missing) put(", not a string");
      break;
    case MissedEventKind::NameMisspelt:
      at = put_escaped_name(at, missed.name);
      put("\" plays no part (did you mean \"");
      put(member_name(missed.member));
      put("\"?)");
      break;
    case MissedEventKind::MemberRepeated:
      put(member_name(missed.member));
      put("\" is given twice; the last counts here, the first in some readers");
      break;
    case MissedEventKind::TypeMissing:
    case MissedEventKind::TypeNotExact:
    case MissedEventKind::EventInArray:
    case MissedEventKind::EventInString:
      break;
  }
  size_ = static_cast<std::size_t>(at - bytes_.data());
}

}  // namespace kestrilon::translator
