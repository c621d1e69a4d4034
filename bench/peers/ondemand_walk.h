// The On-Demand peer's reading of one line: simdjson's on-demand API, with every value of the
// line visited and decoded and nothing allowed after the first JSON text, so that it does the
// same work of acceptance that kestrilon does; and the members that select an event. Header-only,
// for the peers alone: the On-Demand peer reads every line so, and the DOM peer the lines its
// parser refuses for an integer beyond 64 bits.
//
// Where it differs from kestrilon: simdjson's own acceptance decides (it takes a root `nullx` as
// null, for one). Numbers beyond the 64-bit range are read as doubles, as kestrilon reads them.
// On-demand sets no limit on nesting, so the walk refuses more than 127 open arrays and objects,
// as kestrilon does.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace kestrilon::bench::ondemand_walk {

namespace ondemand = simdjson::ondemand;

inline constexpr int kMaxDepth = 127;
inline simdjson::error_code validate_number(ondemand::value& value) {
  ondemand::number number;
  simdjson::error_code error = value.get_number().get(number);
  if (error == simdjson::NUMBER_ERROR) {
    // An integer beyond 64 bits is still a number: read it as the double it rounds to.
    double rounded = 0;
    error = value.get_double().get(rounded);
  }
  return error;
}

inline simdjson::error_code validate_value(ondemand::value value, int depth);

// `depth` counts the arrays and objects open, this one included.
inline simdjson::error_code validate_object(ondemand::object object, int depth) {
  for (auto member : object) {
    ondemand::field field;
    if (auto error = std::move(member).get(field)) return error;
    std::string_view key;
    if (auto error = field.unescaped_key().get(key)) return error;
    if (auto error = validate_value(field.value(), depth)) return error;
  }
  return simdjson::SUCCESS;
}

inline simdjson::error_code validate_array(ondemand::array array, int depth) {
  for (auto element : array) {
    ondemand::value item;
    if (auto error = element.get(item)) return error;
    if (auto error = validate_value(item, depth)) return error;
  }
  return simdjson::SUCCESS;
}

// `depth` counts the arrays and objects around the value.
inline simdjson::error_code validate_value(ondemand::value value, int depth) {
  ondemand::json_type type;
  if (auto error = value.type().get(type)) return error;
  const bool nested = type == ondemand::json_type::object || type == ondemand::json_type::array;
  if (nested && depth >= kMaxDepth) return simdjson::DEPTH_ERROR;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      if (auto error = value.get_object().get(object)) return error;
      return validate_object(object, depth + 1);
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      if (auto error = value.get_array().get(array)) return error;
      return validate_array(array, depth + 1);
    }
    case ondemand::json_type::number:
      return validate_number(value);
    case ondemand::json_type::string: {
      std::string_view text;
      return value.get_string().get(text);
    }
    case ondemand::json_type::boolean: {
      bool flag = false;
      return value.get_bool().get(flag);
    }
    case ondemand::json_type::null: {
      bool null = false;
      if (auto error = value.is_null().get(null)) return error;
      return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

// What selection needs of a top-level object: the last `type` and `envelope` members.
struct Selection {
  bool type_is_event = false;
  bool envelope_is_string = false;
  std::string_view envelope;
};

inline simdjson::error_code select_members(ondemand::object object, Selection& selection) {
  for (auto member : object) {
    ondemand::field field;
    if (auto error = std::move(member).get(field)) return error;
    std::string_view key;
    if (auto error = field.unescaped_key().get(key)) return error;
    ondemand::value value = field.value();
    const bool is_type = key == "type";
    const bool is_envelope = key == "envelope";
    ondemand::json_type kind;
    if (auto error = value.type().get(kind)) return error;
    if ((is_type || is_envelope) && kind == ondemand::json_type::string) {
      std::string_view text;
      if (auto error = value.get_string().get(text)) return error;
      if (is_type) {
        selection.type_is_event = text == "event";
      } else {
        selection.envelope_is_string = true;
        selection.envelope = text;
      }
      continue;
    }
    if (is_type) selection.type_is_event = false;
    if (is_envelope) selection.envelope_is_string = false;
    if (auto error = validate_value(value, 1)) return error;
  }
  return simdjson::SUCCESS;
}

// The whole of one line: validates it and fills `selection` when it is an object.
inline simdjson::error_code read_line(ondemand::parser& parser, std::string_view text,
                                      std::size_t room, Selection& selection) {
  ondemand::document document;
  if (auto error = parser.iterate(text.data(), text.size(), room).get(document)) return error;
  ondemand::json_type type;
  if (auto error = document.type().get(type)) return error;
  simdjson::error_code error = simdjson::SUCCESS;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      error = document.get_object().get(object);
      if (!error) error = select_members(object, selection);
      break;
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      error = document.get_array().get(array);
      if (!error) error = validate_array(array, 1);
      break;
    }
    case ondemand::json_type::number: {
      ondemand::number number;
      error = document.get_number().get(number);
      if (error == simdjson::NUMBER_ERROR) {
        double rounded = 0;
        error = document.get_double().get(rounded);
      }
      break;
    }
    case ondemand::json_type::string: {
      std::string_view string;
      error = document.get_string().get(string);
      break;
    }
    case ondemand::json_type::boolean: {
      bool flag = false;
      error = document.get_bool().get(flag);
      break;
    }
    case ondemand::json_type::null: {
      bool null = false;
      error = document.is_null().get(null);
      if (!error && !null) error = simdjson::N_ATOM_ERROR;
      break;
    }
  }
  // The document is done only when nothing is left after its value.
  if (!error && document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    error = simdjson::TRAILING_CONTENT;
  }
  return error;
}

}  // namespace kestrilon::bench::ondemand_walk
