#include "translator/event_translation.h"

#include <algorithm>

#include "json/grammar.h"
#include "kernels/kernels.h"
#include "translator/compact_json.h"

namespace kestrilon::translator {
namespace {

using json::JsonValue;

JsonValue one_member_record(std::string key, JsonValue value) {
  json::JsonObject record;
  record.insert_or_assign(std::move(key), std::move(value));
  return JsonValue(std::move(record));
}

FixedRecord fixed_record(std::string key, JsonValue value) {
  JsonValue record = one_member_record(std::move(key), std::move(value));
  std::string text = compact_json(record);
  return {std::move(record), std::move(text)};
}

// Reports to the grammar, keeping the string values of the last `type` and `envelope` members of a
// top-level object and nothing else. Depth 1 is the inside of the top-level value. The names of
// its members and those two values are decoded where they stand in the line, which is why their
// line breaks are flattened at once (see string_end).
class EventMemberHandler {
 public:
  void null_value() { member_value_not_string(); }
  void boolean_value(bool) { member_value_not_string(); }
  void number_value(const json::NumberToken&) { member_value_not_string(); }

  json::InPlaceString* string_begin() {
    if (!at_top_member()) return nullptr;
    switch (current_) {
      case Member::Type:
        type_is_string_ = true;
        return open(type_);
      case Member::Envelope:
        envelope_is_string_ = true;
        return open(envelope_);
      case Member::Other:
        return nullptr;
    }
    return nullptr;
  }
  void string_end() {
    if (open_ != nullptr) close();
  }
  json::InPlaceString* key_begin() {
    if (!at_top_member()) return nullptr;
    return open(key_);
  }
  void key_end() {
    if (!at_top_member()) return;
    close();
    const std::string_view key(key_.decoded.data(), key_.decoded.size());
    current_ = key == EventMapping::kTypeMember       ? Member::Type
               : key == EventMapping::kEnvelopeMember ? Member::Envelope
                                                      : Member::Other;
  }

  // Only the members of the top-level object matter. Any other container is only checked: a
  // member's container value just stops that member from being a string.
  bool keeps_container(bool is_object) {
    if (depth_ == 0) return is_object;
    member_value_not_string();
    return false;
  }

  void array_begin() { open_container(false); }
  void object_begin() { open_container(true); }
  void array_end() { close_container(); }
  void object_end() { close_container(); }

  std::optional<std::string_view> envelope() const {
    if (!top_is_object_) return std::nullopt;
    auto if_string = [](bool is_string, const json::InPlaceString& value) {
      return is_string ? std::optional<std::string_view>(
                             std::string_view(value.decoded.data(), value.decoded.size()))
                       : std::nullopt;
    };
    return EventMapping::select(if_string(type_is_string_, type_),
                                if_string(envelope_is_string_, envelope_));
  }

 private:
  enum class Member { Other, Type, Envelope };

  bool at_top_member() const { return top_member_; }

  json::InPlaceString* open(json::InPlaceString& string) {
    open_ = &string;
    return open_;
  }
  // The envelope is handed over with its line breaks already spaces, as the text record wants it.
  // Flattening every escaped name and value alike is as cheap as picking the envelope out, and a
  // space compares with "type", "envelope" or "event" exactly as a line break would. Only escapes
  // yield line breaks.
  void close() {
    if (open_->escaped) {
      kernels::flatten_line_breaks(open_->decoded.data(),
                                   open_->decoded.data() + open_->decoded.size());
    }
    open_ = nullptr;
  }

  // A later member with the same name replaces an earlier one, string or not.
  void member_value_not_string() {
    if (!at_top_member()) return;
    if (current_ == Member::Type) type_is_string_ = false;
    if (current_ == Member::Envelope) envelope_is_string_ = false;
  }

  void open_container(bool is_object) {
    if (depth_ == 0) top_is_object_ = is_object;
    member_value_not_string();
    ++depth_;
    top_member_ = depth_ == 1 && top_is_object_;
  }
  void close_container() {
    --depth_;
    top_member_ = depth_ == 1 && top_is_object_;
  }

  json::InPlaceString key_;
  json::InPlaceString type_;
  json::InPlaceString envelope_;
  json::InPlaceString* open_ = nullptr;  // the name or value being decoded
  int depth_ = 0;
  bool top_is_object_ = false;
  // Inside the top-level object itself, where its members' names and values are read.
  bool top_member_ = false;
  Member current_ = Member::Other;
  bool type_is_string_ = false;
  bool envelope_is_string_ = false;
};

}  // namespace

EventMapping::EventMapping()
    : key_(fixed_record("key", JsonValue(std::string("ctrl+s")))),
      delay_(fixed_record("delay_ms", JsonValue(json::JsonNumber::from_unsigned(50)))),
      commit_(fixed_record("commit", JsonValue(true))) {}

std::vector<JsonValue> EventMapping::records(std::string_view envelope) const {
  std::vector<JsonValue> records;
  records.reserve(4);
  const std::string flat = flatten_line_breaks(envelope);
  RecordBuffer unused;
  (void)emit(flat, unused, [&](const auto& record) {
    records.push_back(record.value());
    return true;
  });
  return records;
}

const EventMapping& event_mapping() {
  static const EventMapping mapping;
  return mapping;
}

std::optional<std::string_view> event_envelope(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  auto string_member = [&](std::string_view name) -> std::optional<std::string_view> {
    const JsonValue* member = value.get_member(name);
    const std::string* text = member != nullptr ? member->if_string() : nullptr;
    if (text == nullptr) return std::nullopt;
    return std::string_view(*text);
  };
  return EventMapping::select(string_member(EventMapping::kTypeMember),
                              string_member(EventMapping::kEnvelopeMember));
}

std::string flatten_line_breaks(std::string_view text) {
  std::string flat(text);
  kernels::flatten_line_breaks(flat.data(), flat.data() + flat.size());
  return flat;
}

JsonValue text_record(std::string_view envelope) {
  std::string text = flatten_line_breaks(envelope);
  text.push_back('\r');
  return one_member_record("text", JsonValue(std::move(text)));
}

void append_text_record(std::string_view envelope, RecordBuffer& out) {
  // The record has one member, so its compact form is the name, the escaped text and the escaped
  // carriage return that ends it; line breaks are among the bytes that need escapes, so they are
  // flattened on the way instead of in a copy beforehand.
  constexpr std::string_view kOpen = "{\"text\":\"";
  constexpr std::string_view kClose = "\"}";
  out.append(kOpen.data(), kOpen.size());
  append_escaped(envelope, out, [](unsigned char byte) -> std::optional<char> {
    char flat = kernels::flattened(static_cast<char>(byte));
    if (flat != static_cast<char>(byte)) return flat;
    return std::nullopt;
  });
  std::string_view carriage_return = escape_for('\r');
  out.append(carriage_return.data(), carriage_return.size());
  out.append(kClose.data(), kClose.size());
}

std::vector<JsonValue> action_records(std::string_view envelope) {
  return event_mapping().records(envelope);
}

std::vector<JsonValue> translate_record(const JsonValue& value) {
  auto envelope = event_envelope(value);
  if (!envelope) return {};
  return action_records(*envelope);
}

Result<std::optional<std::string_view>, json::ParseError> RecordReader::read(json::PaddedText text) {
  EventMemberHandler handler;
  if (auto failure = json::read_json(text, handler)) {
    return Failure{json::make_parse_error(failure->code, failure->position)};
  }
  return handler.envelope();
}

}  // namespace kestrilon::translator
