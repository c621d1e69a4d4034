// The event test of the two DOM peers (the per-line parse and the document stream): one place for
// what makes a parsed document an event record. Header-only, for the peers alone.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string_view>

namespace kestrilon::bench {

/// kestrilon's limit of 127 open arrays and objects. The DOM parser counts a scalar inside the
/// innermost container as one level more, so its limit is one higher; it then lets through 128
/// containers nested around nothing, which kestrilon refuses.
inline constexpr std::size_t kDomMaxDepth = 128;

/// The envelope of an event record: the last `type` is the string "event" and the last `envelope`
/// is a string. False for every other document.
inline bool find_event(simdjson::dom::element document, std::string_view& envelope) {
  simdjson::dom::object object;
  if (document.get_object().get(object)) return false;
  bool type_is_event = false;
  bool envelope_is_string = false;
  for (simdjson::dom::key_value_pair member : object) {
    if (member.key == "type") {
      std::string_view type;
      type_is_event = !member.value.get_string().get(type) && type == "event";
    } else if (member.key == "envelope") {
      envelope_is_string = !member.value.get_string().get(envelope);
    }
  }
  return type_is_event && envelope_is_string;
}

}  // namespace kestrilon::bench
