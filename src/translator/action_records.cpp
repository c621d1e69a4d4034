/*
 * Builds the key, delay and commit records through compact_json while the one EventMapping is
 * constructed, and hands that object out by reference.
 */
#include "translator/action_records.h"

#include <utility>

#include "json/value.h"
#include "translator/compact_json.h"

namespace kestrilon::translator {
namespace {

FixedRecord fixed_record(std::string name, json::JsonValue value) {
  json::JsonObject record;
  record.insert_or_assign(std::move(name), std::move(value));
  return FixedRecord(compact_json(json::JsonValue(std::move(record))));
}

}  // namespace

EventMapping::EventMapping()
    : key_(fixed_record("key", json::JsonValue(std::string("ctrl+s")))),
      delay_(fixed_record("delay_ms", json::JsonValue(json::JsonNumber::from_unsigned(50)))),
      commit_(fixed_record("commit", json::JsonValue(true))) {}

// The local static is constructed on the first call, once even when threads race, and later calls
// return it.
const EventMapping& event_mapping() {
  static const EventMapping mapping;
  return mapping;
}

}  // namespace kestrilon::translator
