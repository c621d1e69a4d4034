#include "translator/event_translation.h"

#include <algorithm>

#include "json/grammar.h"

namespace kestrilon::translator {
namespace {

using json::JsonValue;

constexpr std::string_view kTypeMember = "type";
constexpr std::string_view kEnvelopeMember = "envelope";
constexpr std::string_view kEventType = "event";

// The selection rule for a top-level object, given the string values of its `type` and `envelope`
// members (nullptr where the member is missing or not a string).
std::optional<std::string_view> select_envelope(const std::string* type,
                                                const std::string* envelope) {
  if (type == nullptr || *type != kEventType || envelope == nullptr) return std::nullopt;
  return std::string_view(*envelope);
}

JsonValue one_member_record(std::string key, JsonValue value) {
  json::JsonObject record;
  record.insert_or_assign(std::move(key), std::move(value));
  return JsonValue(std::move(record));
}

// Reports to the grammar, keeping the string values of the last `type` and `envelope` members of a
// top-level object and nothing else. Depth 1 is the inside of the top-level value.
class EventMemberHandler {
 public:
  EventMemberHandler(std::string& key, std::string& type, std::string& envelope)
      : key_(key), type_(type), envelope_(envelope) {}

  void null_value() { member_value_not_string(); }
  void boolean_value(bool) { member_value_not_string(); }
  void number_value(const json::NumberToken&) { member_value_not_string(); }

  std::string* string_begin() {
    if (!at_top_member()) return nullptr;
    switch (current_) {
      case Member::Type:
        type_is_string_ = true;
        type_.clear();
        return &type_;
      case Member::Envelope:
        envelope_is_string_ = true;
        envelope_.clear();
        return &envelope_;
      case Member::Other:
        return nullptr;
    }
    return nullptr;
  }
  void string_end() {}

  std::string* key_begin() {
    if (!at_top_member()) return nullptr;
    key_.clear();
    return &key_;
  }
  void key_end() {
    if (!at_top_member()) return;
    current_ = key_ == kTypeMember       ? Member::Type
               : key_ == kEnvelopeMember ? Member::Envelope
                                         : Member::Other;
  }

  void array_begin() { open_container(false); }
  void object_begin() { open_container(true); }
  void array_end() { --depth_; }
  void object_end() { --depth_; }

  std::optional<std::string_view> envelope() const {
    if (!top_is_object_) return std::nullopt;
    return select_envelope(type_is_string_ ? &type_ : nullptr,
                           envelope_is_string_ ? &envelope_ : nullptr);
  }

 private:
  enum class Member { Other, Type, Envelope };

  bool at_top_member() const { return depth_ == 1 && top_is_object_; }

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
  }

  std::string& key_;
  std::string& type_;
  std::string& envelope_;
  int depth_ = 0;
  bool top_is_object_ = false;
  Member current_ = Member::Other;
  bool type_is_string_ = false;
  bool envelope_is_string_ = false;
};

}  // namespace

std::optional<std::string_view> event_envelope(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  auto string_member = [&](std::string_view name) -> const std::string* {
    const JsonValue* member = value.get_member(name);
    return member != nullptr ? member->if_string() : nullptr;
  };
  return select_envelope(string_member(kTypeMember), string_member(kEnvelopeMember));
}

std::string flatten_line_breaks(std::string_view text) {
  std::string flat(text);
  std::replace_if(
      flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return flat;
}

std::vector<JsonValue> action_records(std::string_view envelope) {
  std::string text = flatten_line_breaks(envelope);
  text.push_back('\r');
  std::vector<JsonValue> records;
  records.reserve(4);
  records.push_back(one_member_record("key", JsonValue(std::string("ctrl+s"))));
  records.push_back(one_member_record("delay_ms", JsonValue(json::JsonNumber::from_unsigned(50))));
  records.push_back(one_member_record("text", JsonValue(std::move(text))));
  records.push_back(one_member_record("commit", JsonValue(true)));
  return records;
}

std::vector<JsonValue> translate_record(const JsonValue& value) {
  auto envelope = event_envelope(value);
  if (!envelope) return {};
  return action_records(*envelope);
}

Result<std::optional<std::string_view>, json::ParseError> RecordReader::read(
    std::string_view text) {
  EventMemberHandler handler(key_, type_, envelope_);
  if (auto failure = json::read_json(text, handler)) {
    return Failure{json::make_parse_error(text, failure->code, failure->offset)};
  }
  return handler.envelope();
}

}  // namespace kestrilon::translator
