// Selecting event records and turning them into the four action records.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/grammar.h"
#include "json/parse_error.h"
#include "json/value.h"
#include "support/result.h"
#include "translator/compact_json.h"

namespace kestrilon::translator {

/// The envelope text when `value` is an event record (an object whose `type` is the string
/// "event" and whose `envelope` is a string); nothing otherwise.
std::optional<std::string_view> event_envelope(const json::JsonValue& value);

/// The action records of a qualifying value, in order: empty for a value that is no event record,
/// else {"key":"ctrl+s"}, {"delay_ms":50}, {"text":<flattened envelope + CR>}, {"commit":true}.
std::vector<json::JsonValue> translate_record(const json::JsonValue& value);

/// The four action records for an event whose envelope text is `envelope`.
std::vector<json::JsonValue> action_records(std::string_view envelope);

/// The first, second and fourth action records, which are the same for every event.
const json::JsonValue& key_record();
const json::JsonValue& delay_record();
const json::JsonValue& commit_record();

/// The third action record: {"text": the flattened envelope followed by a carriage return}.
json::JsonValue text_record(std::string_view envelope);

/// Appends to `out` the compact JSON text of text_record(envelope), without building the record.
void append_text_record(std::string_view envelope, RecordBuffer& out);

/// Hands the pieces of text_record(flat) to `put`, as write_compact_json would, for an envelope
/// whose line breaks are flattened already; no copy of the text is made.
template <class Put>
bool write_text_record_pieces(std::string_view flat, Put&& put);

// ---------------------------------------------------------------------------------------------

template <class Put>
bool write_text_record_pieces(std::string_view flat, Put&& put) {
  // The text value is `flat` and a carriage return, which always needs an escape, so its pieces
  // are those of `flat` with that escape before the closing quote: each piece is held back until
  // the next one comes, and the last, the quote, goes out after the escape.
  std::string_view held;
  bool started = false;
  bool ok = true;
  auto delayed = [&](std::string_view piece) {
    if (started) ok = ok && put(held);
    held = piece;
    started = true;
    return ok;
  };
  return put("{") && write_compact_string("text", put) && put(":") &&
         write_compact_string(flat, delayed) && put(escape_for('\r')) && put(held) && put("}");
}

/// `text` with every carriage return and every line feed replaced by one space; same length.
std::string flatten_line_breaks(std::string_view text);

/// Reads input lines with the JSON reader's grammar but keeps only the two top-level members that
/// decide whether a record is an event, so that other records pass without building values or
/// copying strings.
class RecordReader {
 public:
  /// Reads `text` as one JSON text. Returns the envelope text, its line breaks already flattened,
  /// if it is an event record, nothing if it is any other value, or the reader's failure for
  /// `text`. The `type` and `envelope` values are decoded where they stand, so the bytes of
  /// `text` change and the envelope is a view into them.
  Result<std::optional<std::string_view>, json::ParseError> read(std::span<char> text);
};

}  // namespace kestrilon::translator
