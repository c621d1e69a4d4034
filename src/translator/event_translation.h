// Selecting event records and turning them into the four action records.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/padded_text.h"
#include "json/parse_error.h"
#include "json/value.h"
#include "support/result.h"
#include "translator/compact_json.h"
#include "translator/record_buffer.h"

namespace kestrilon::translator {

/// The envelope text when `value` is an event record (an object whose `type` is the string
/// "event" and whose `envelope` is a string); nothing otherwise.
std::optional<std::string_view> event_envelope(const json::JsonValue& value);

/// The action records of a qualifying value, in order: empty for a value that is no event record,
/// else {"key":"ctrl+s"}, {"delay_ms":50}, {"text":<flattened envelope + CR>}, {"commit":true}.
std::vector<json::JsonValue> translate_record(const json::JsonValue& value);

/// The four action records for an event whose envelope text is `envelope`.
std::vector<json::JsonValue> action_records(std::string_view envelope);

/// The third action record: {"text": the flattened envelope followed by a carriage return}.
json::JsonValue text_record(std::string_view envelope);

/// Appends to `out` the compact JSON text of text_record(envelope), without building the record.
void append_text_record(std::string_view envelope, RecordBuffer& out);

/// Hands the pieces of text_record(flat) to `put`, as write_compact_json would, for an envelope
/// whose line breaks are flattened already; no copy of the text is made.
template <class Put>
bool write_text_record_pieces(std::string_view flat, Put&& put);

/// `text` with every carriage return and every line feed replaced by one space; same length.
std::string flatten_line_breaks(std::string_view text);

/// One action record on its way out: a length its compact text cannot be shorter than, that text
/// rendered whole (valid until the next render into the same buffer), and the same text handed to
/// a `put` in pieces, as write_compact_json hands them.
template <class Record>
concept RecordLine = requires(const Record& record, bool (&put)(std::string_view)) {
  { record.least_size() } -> std::same_as<std::size_t>;
  { record.render() } -> std::same_as<std::string_view>;
  { record.pieces(put) } -> std::same_as<bool>;
};

/// An action record that never changes from one event to the next, so its text is rendered once.
struct FixedRecord {
  json::JsonValue record;
  std::string text;

  std::size_t least_size() const { return text.size(); }
  std::string_view render() const { return text; }
  template <class Put>
  bool pieces(Put&& put) const {
    return write_compact_json(record, put);
  }
  const json::JsonValue& value() const { return record; }
};

/// The text record of one event, built from its envelope only when it is asked for: rendered
/// into `rendered`, or handed over in pieces straight from the envelope. Both kinds of record can
/// also give themselves as a value.
struct TextRecord {
  std::string_view flat;  // the envelope, its line breaks already flattened
  RecordBuffer& rendered;

  std::size_t least_size() const { return flat.size(); }
  std::string_view render() const {
    rendered.clear_and_trim(kKeptRecordCapacity);
    append_text_record(flat, rendered);
    return rendered.view();
  }
  template <class Put>
  bool pieces(Put&& put) const {
    return write_text_record_pieces(flat, put);
  }
  json::JsonValue value() const { return text_record(flat); }
};

/// The mapping of an event record to its action records, in one place: the members read to
/// select an event, the four records that come out and their order, and the compact text of the
/// three that are the same for every event, rendered once.
class EventMapping {
 public:
  /// The members of a top-level object that decide whether it is an event; all others are passed
  /// over.
  static constexpr std::string_view kTypeMember = "type";
  static constexpr std::string_view kEnvelopeMember = "envelope";
  /// The value of `type` that makes an event.
  static constexpr std::string_view kEventType = "event";

  /// The selection rule, given the string values of the `type` and `envelope` members (nothing
  /// where the member is missing or not a string): the envelope text if `type` is "event".
  static std::optional<std::string_view> select(std::optional<std::string_view> type,
                                                std::optional<std::string_view> envelope) {
    if (!type || *type != kEventType) return std::nullopt;
    return envelope;
  }

  EventMapping();

  /// Hands the four action records for an envelope whose line breaks are flattened already to
  /// `write`, one at a time and in order (each as a FixedRecord or a TextRecord that renders into
  /// `rendered`), and stops at the first result that converts to false. Returns the last result.
  template <class Write>
  auto emit(std::string_view flat, RecordBuffer& rendered, Write&& write) const {
    auto result = write(key_);
    if (!result) return result;
    result = write(delay_);
    if (!result) return result;
    result = write(TextRecord{flat, rendered});
    if (!result) return result;
    return write(commit_);
  }

  /// The four action records for the envelope text `envelope`, as values, in order.
  std::vector<json::JsonValue> records(std::string_view envelope) const;

 private:
  FixedRecord key_;
  FixedRecord delay_;
  FixedRecord commit_;
};

static_assert(RecordLine<FixedRecord> && RecordLine<TextRecord>);

/// The one mapping, made on first use.
const EventMapping& event_mapping();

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

/// Reads input lines with the JSON reader's grammar but keeps only the two top-level members that
/// decide whether a record is an event, so that other records pass without building values or
/// copying strings.
class RecordReader {
 public:
  /// Reads `text` as one JSON text. Returns the envelope text, its line breaks already flattened,
  /// if it is an event record, nothing if it is any other value, or the reader's failure for
  /// `text`. The `type` and `envelope` values are decoded where they stand, so the bytes of
  /// `text` change and the envelope is a view into them.
  Result<std::optional<std::string_view>, json::ParseError> read(json::PaddedText text);
};

}  // namespace kestrilon::translator
