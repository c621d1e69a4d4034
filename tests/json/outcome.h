// What parse_json makes of a text, in the one form that the table tests compare.
#pragma once

#include <string>

#include "json/reader.h"

namespace kestrilon::json::testing {

/// The whole failure text for `text`, or "accepted".
inline std::string outcome(const std::string& text) {
  auto result = parse_json(text);
  return result ? std::string("accepted") : result.error().to_text();
}

}  // namespace kestrilon::json::testing
