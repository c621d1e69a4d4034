// Fuzzes the JSON reader with any bytes. An accepted text must come back from its compact form as
// an equal value, and that form must be stable; a refused text must name a position inside it. The
// record reader of the line loop runs on the same grammar with its own handler: it must refuse
// exactly the same texts with exactly the same error, and select the same envelope (which it hands
// over flattened). So does --check's reading, which also tells the lines meant as events: the same
// refusals, the same events, and a missed event points inside the text. And a padded text must be
// read as the same text without padding: the same reports, decoded strings and failure, whatever
// the handler keeps.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/grammar.h"
#include "json/padded_text.h"
#include "recording_handler.h"
#include "reference/compact_json.h"
#include "reference/padded_copy.h"
#include "reference/parse_json.h"
#include "reference/value_records.h"
#include "translator/missed_events.h"
#include "translator/record_reader.h"

namespace {

using kestrilon::json::ParseError;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "reader fuzz: %s\n", what);
  std::abort();
}

// The error must point at a byte of the text, or at 0 for an empty text.
void check_position(std::string_view text, const ParseError& error) {
  require(error.offset < text.size() || error.offset == 0, "offset beyond the text");
}

template <kestrilon::json::testing::StringKeeping kKeeping>
void check_padded_reading(std::string_view text, bool declines_nested) {
  using kestrilon::json::testing::describe;
  using kestrilon::json::testing::RecordingHandler;
  std::vector<char> plain(text.begin(), text.end());
  RecordingHandler<kKeeping> plain_handler(declines_nested);
  const auto plain_failure =
      kestrilon::json::read_json(std::span<char>(plain.data(), plain.size()), plain_handler);
  kestrilon::json::PaddedCopy padded(text);
  RecordingHandler<kKeeping> padded_handler(declines_nested);
  const auto padded_failure = kestrilon::json::read_json(padded.padded(), padded_handler);
  require(describe({padded_handler.log(), padded_failure}) ==
              describe({plain_handler.log(), plain_failure}),
          "a padded text is read differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = kestrilon::json::parse_json(text);
  for (const bool declines_nested : {false, true}) {
    check_padded_reading<kestrilon::json::testing::StringKeeping::Appended>(text, declines_nested);
    check_padded_reading<kestrilon::json::testing::StringKeeping::InPlace>(text, declines_nested);
  }

  // Kept across inputs, as the line loop keeps it across lines, so reused buffers are fuzzed too.
  static kestrilon::translator::RecordReader record_reader;
  // It decodes in place, so it gets a copy of its own, padded as a line buffer pads a line.
  kestrilon::json::PaddedCopy bytes(text);
  const auto selected = record_reader.read(bytes.padded());
  kestrilon::json::PaddedCopy checked_bytes(text);
  const auto checked = kestrilon::translator::check_line(checked_bytes.padded());

  if (!parsed) {
    require(!selected, "the record reader accepts what the reader refuses");
    require(selected.error() == parsed.error(), "the two handlers report different errors");
    require(!checked, "the check accepts what the reader refuses");
    require(checked.error() == parsed.error(), "the check reports another error");
    check_position(text, parsed.error());
    return 0;
  }
  require(selected.ok(), "the record reader refuses what the reader accepts");
  // The record reader hands the envelope over in the text record's form already.
  const auto envelope = kestrilon::translator::testing::event_envelope(parsed.value());
  require(selected.value().has_value() == envelope.has_value(),
          "the record reader selects another record");
  require(!envelope || *selected.value() == kestrilon::translator::testing::text_form(*envelope),
          "the record reader selects another envelope");
  require(checked.ok() && checked.value().event == envelope.has_value(),
          "the check selects another record");
  require(!checked.value().missed || checked.value().missed->offset < text.size(),
          "a missed event points outside the text");

  const std::string compact = kestrilon::translator::testing::compact_json(parsed.value());
  const auto again = kestrilon::json::parse_json(compact);
  require(again.ok(), "the compact form does not read back");
  require(again.value() == parsed.value(), "the compact form reads back as another value");
  require(kestrilon::translator::testing::compact_json(again.value()) == compact,
          "the compact form is not stable");
  return 0;
}
