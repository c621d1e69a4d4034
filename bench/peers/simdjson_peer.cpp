// The expert's peer: the same filter on simdjson's on-demand API. Every line is validated in full
// by the walk of ondemand_walk.h; the four records of an event go out in one write each. Notices
// go to standard error in a form of its own.
//
// Where it differs from kestrilon: only ASCII white space is trimmed from the ends of a line, and
// simdjson's own acceptance decides the rest (see ondemand_walk.h).

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "line_input.h"
#include "ondemand_walk.h"
#include "peer_records.h"

namespace {

using kestrilon::bench::for_each_trimmed_line;
using kestrilon::bench::write_event_records;
using kestrilon::bench::write_notice;
using kestrilon::bench::ondemand_walk::read_line;
using kestrilon::bench::ondemand_walk::Selection;
namespace ondemand = simdjson::ondemand;

}  // namespace

int main() {
  ondemand::parser parser;
  std::string text_record;
  std::string notice;
  return for_each_trimmed_line(
      simdjson::SIMDJSON_PADDING, [&](std::string_view text, std::size_t room) {
        Selection selection;
        if (auto error = read_line(parser, text, room, selection)) {
          write_notice("simdjson peer", simdjson::error_message(error), notice);
          return true;
        }
        if (!selection.type_is_event || !selection.envelope_is_string) return true;
        return write_event_records(selection.envelope, text_record);
      });
}
