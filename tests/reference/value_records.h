// The action records as values, built from a value the reader made: the reference that the tests
// and fuzz targets hold the program's records against. The program never builds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reference/compact_json.h"
#include "reference/value.h"
#include "translator/action_records.h"

namespace kestrilon::translator::testing {

/// The envelope text when `value` is an event record; nothing otherwise.
inline std::optional<std::string_view> event_envelope(const json::JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  auto string_member = [&](std::string_view name) -> std::optional<std::string_view> {
    const json::JsonValue* member = value.get_member(name);
    const std::string* text = member != nullptr ? member->if_string() : nullptr;
    if (text == nullptr) return std::nullopt;
    return std::string_view(*text);
  };
  return event_mapping::select(string_member(event_mapping::kTypeMember),
                               string_member(event_mapping::kEnvelopeMember));
}

/// `text` with every carriage return and every line feed replaced by one space.
inline std::string flatten_line_breaks(std::string_view text) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return flat;
}

inline json::JsonValue one_member_record(std::string name, json::JsonValue value) {
  json::JsonObject record;
  record.insert_or_assign(std::move(name), std::move(value));
  return json::JsonValue(std::move(record));
}

/// The third action record: {"text": the flattened envelope followed by a carriage return}.
inline json::JsonValue text_record(std::string_view envelope) {
  return one_member_record("text", json::JsonValue(flatten_line_breaks(envelope) + "\r"));
}

/// The envelope's text as the text record holds it (TextRecord::Form): flattened, then escaped as
/// the compact form escapes a string, without the quotation marks.
inline std::string text_form(std::string_view envelope) {
  const std::string quoted = compact_json(json::JsonValue(flatten_line_breaks(envelope)));
  return quoted.substr(1, quoted.size() - 2);
}

/// The four action records for an event whose envelope text is `envelope`, in order.
inline std::vector<json::JsonValue> action_records(std::string_view envelope) {
  std::vector<json::JsonValue> records;
  records.push_back(one_member_record("key", json::JsonValue(std::string("ctrl+s"))));
  records.push_back(
      one_member_record("delay_ms", json::JsonValue(json::JsonNumber::from_unsigned(50))));
  records.push_back(text_record(envelope));
  records.push_back(one_member_record("commit", json::JsonValue(true)));
  return records;
}

/// The action records of `value`: none for a value that is no event record.
inline std::vector<json::JsonValue> translate_record(const json::JsonValue& value) {
  const auto envelope = event_envelope(value);
  if (!envelope) return {};
  return action_records(*envelope);
}

}  // namespace kestrilon::translator::testing
