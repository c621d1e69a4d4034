// Reading an input line as a record, keeping only what selects an event.
#pragma once

#include <optional>
#include <string_view>

#include "json/padded_text.h"
#include "json/parse_error.h"
#include "support/result.h"

namespace kestrilon::translator {

/// Reads input lines with the JSON reader's grammar but keeps only the two top-level members that
/// decide whether a record is an event, so that other records pass without building values or
/// copying strings.
class RecordReader {
 public:
  /// Reads `text` as one JSON text. Returns the envelope's text in the text record's form
  /// (TextRecord::Form: its line breaks spaces, escaped as a compact string) if it is an event
  /// record, nothing if it is any other value, or the grammar's failure, at its offset in `text`.
  /// The `type` and `envelope` values are written where they stand, so the bytes of `text` change
  /// and the envelope is a view into them.
  Result<std::optional<std::string_view>, json::ParseError> read(json::PaddedText text);
};

}  // namespace kestrilon::translator
