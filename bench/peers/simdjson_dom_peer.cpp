// The reference row: the same filter on simdjson's DOM API, the fastest validating parser a user
// could pick. Each line is parsed whole into a document tree, which validates all of it (grammar,
// strings and UTF-8, numbers, nothing after the value); the event test and the text record are
// those of the On-Demand peer, and the four records of an event go out in one write each. Notices
// go to standard error in a form of its own.
//
// Where it differs from kestrilon: only ASCII white space is trimmed from the ends of a line, and
// simdjson's own acceptance decides the rest; the parser's depth limit is kestrilon's 127 open
// arrays and objects (see kDomMaxDepth). simdjson 3.0.1's DOM parser refuses an integer beyond the
// 64-bit range, which kestrilon reads as a double: a line it refuses with NUMBER_ERROR is read
// again by the On-Demand peer's walk, which takes such integers as doubles, so that both give the
// same records. That costs the refused part of such a line once more.

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "dom_event.h"
#include "line_input.h"
#include "ondemand_walk.h"
#include "peer_records.h"

namespace {

using kestrilon::bench::find_event;
using kestrilon::bench::for_each_trimmed_line;
using kestrilon::bench::kDomMaxDepth;
using kestrilon::bench::kReadBlock;
using kestrilon::bench::write_event_records;
using kestrilon::bench::write_notice;
namespace dom = simdjson::dom;
namespace ondemand_walk = kestrilon::bench::ondemand_walk;

}  // namespace

int main(int argc, char** argv) {
  // `--implementation`: the kernel simdjson chose here (SIMDJSON_FORCE_IMPLEMENTATION forces one),
  // for the bench's report.
  if (argc > 1 && std::string_view(argv[1]) == "--implementation") {
    const std::string name(simdjson::get_active_implementation()->name());
    return kestrilon::bench::write_all(1, name + "\n") ? 0 : 1;
  }
  dom::parser parser;
  if (parser.allocate(kReadBlock, kDomMaxDepth)) return 1;
  simdjson::ondemand::parser fallback;
  std::string text_record;
  std::string notice;
  return for_each_trimmed_line(
      simdjson::SIMDJSON_PADDING, [&](std::string_view text, std::size_t room) {
        // The line's block holds the parser's padding past the text: no copy is needed.
        const bool padded = room >= text.size() + simdjson::SIMDJSON_PADDING;
        dom::element document;
        auto error = parser.parse(text.data(), text.size(), !padded).get(document);
        std::string_view envelope;
        bool event = false;
        if (error == simdjson::NUMBER_ERROR) {
          ondemand_walk::Selection selection;
          error = ondemand_walk::read_line(fallback, text, room, selection);
          event = selection.type_is_event && selection.envelope_is_string;
          envelope = selection.envelope;
        } else if (!error) {
          event = find_event(document, envelope);
        }
        if (error) {
          write_notice("simdjson DOM peer", simdjson::error_message(error), notice);
          return true;
        }
        return !event || write_event_records(envelope, text_record);
      });
}
