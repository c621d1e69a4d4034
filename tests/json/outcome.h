// What the reference reader makes of a text, in the one form that the table tests compare.
#pragma once

#include <string>

#include "reference/parse_json.h"

namespace kestrilon::json::testing {

/// The whole failure text for `text`, or "accepted".
inline std::string outcome(const std::string& text) {
  auto result = parse_json(text);
  return result ? std::string("accepted") : parse_error_text(text, result.error());
}

}  // namespace kestrilon::json::testing
