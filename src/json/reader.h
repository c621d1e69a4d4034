// Reading one JSON text into a value.
#pragma once

#include <string_view>

#include "json/parse_error.h"
#include "json/value.h"
#include "support/result.h"

namespace kestrilon::json {

/// Reads `text` as exactly one JSON value with nothing but JSON whitespace around it. Returns the
/// value, or the first fault with its line and column; never a partial value. Any bytes are safe.
Result<JsonValue, ParseError> parse_json(std::string_view text);

}  // namespace kestrilon::json
