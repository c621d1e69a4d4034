#include "translator/line_loop.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "translator/action_records.h"
#include "translator/missed_events.h"
#include "translator/notices.h"
#include "translator/record_reader.h"
#include "translator/trim.h"

namespace kestrilon::translator {
namespace {

using streams::StreamError;

// Writes one record line and flushes the output.
template <streams::LineSource Record>
Result<Done, StreamError> write_record_line(streams::OutputWriter& out, const Record& record) {
  auto written = out.write_line_from(record);
  // A failed write returns before the flush, so the caller gets the first error.
  if (!written) return written;
  return out.flush();
}

// The trimmed text of `line`, as a part of the line that the reader may write to, padded by the
// padding the input reader lends after each line: it decodes the event members in place, and
// ends the text in the padding.
json::PaddedText trimmed_text(std::span<char> line) {
  static_assert(streams::InputReader::kLinePadding >= json::kTextPadding);
  const std::string_view trimmed = trim_white_space(std::string_view(line.data(), line.size()));
  return {{line.data() + (trimmed.data() - line.data()), trimmed.size()}};
}

// Reads the next input line: a view into the input reader's block, without its line feed and the
// one carriage return directly before it, which the caller may change, along with the reader's
// padding after it, until the next read. Returns the line, nothing at the end of input, or the
// failure (an input line that is not UTF-8 included).
Result<std::optional<std::span<char>>, streams::LineReadFailure> read_input_line(
    streams::InputReader& input) {
  auto got = input.read_until_line_feed();
  if (!got) return Failure{got.error()};
  std::span<char> line = got.value();
  if (line.empty()) return std::optional<std::span<char>>();
  if (line.back() == '\n') {
    const bool carriage_return = line.size() >= 2 && line[line.size() - 2] == '\r';
    line = line.first(line.size() - (carriage_return ? 2 : 1));
  }
  return std::optional(line);
}

// What --check found in one well-formed or refused line, for the counts and the status.
struct LineFound {
  bool event = false;    // the filter writes its records
  bool refused = false;  // it is not well-formed JSON
  bool missed = false;   // it is meant as an event that the filter passes over, or reads otherwise
};

// What --check says of one line, read once: nothing, the notice of a refused line, or that of a
// line meant as an event that the filter passes over. Returns what it found, or how the run ends
// when the notice cannot be written.
Result<LineFound, LoopEnd> check_one_line(streams::ErrorWriter& err, const InputNotices& notices,
                                          json::PaddedText trimmed, std::uint64_t line_number,
                                          std::size_t trimmed_lead) {
  auto checked = check_line(trimmed);
  if (!checked) {
    auto reported =
        report_unparseable_line(err, notices, checked.error(), line_number, trimmed_lead);
    if (!reported) return Failure{reported.error()};
    return LineFound{.refused = true};
  }
  const LineFound found{.event = checked.value().event,
                        .missed = checked.value().missed.has_value()};
  if (!found.missed) return found;
  auto reported =
      report_missed_event(err, notices, *checked.value().missed, line_number, trimmed_lead);
  if (!reported) return Failure{reported.error()};
  return found;
}

}  // namespace

LoopEnd run_line_loop(streams::StandardStreams& streams, streams::InputReader& input,
                      const InputNotices& notices, const LoopOptions& options, LineCounts& counts) {
  streams::OutputWriter& output = streams.output();
  streams::ErrorWriter& err = streams.error();
  RecordReader reader;
  streams::GrowableBuffer rendered;
  // Every line read counts, the blank ones and those that are not text too. The counts stay in
  // the loop's own variables, and reach `counts` only as it ends.
  std::uint64_t line_number = 0;
  std::uint64_t events = 0;
  std::uint64_t refused = 0;
  std::uint64_t meant_as_events = 0;
  const auto ending = [&](LoopEnd end) {
    counts = {.lines_read = line_number,
              .events = events,
              .refused = refused,
              .meant_as_events = meant_as_events};
    return end;
  };

  for (;;) {
    auto got = read_input_line(input);
    if (!got) {
      if (!got.error().skips_line()) {
        return ending(end_after_read_failure(err, notices, got.error().error));
      }
      ++line_number;
      ++refused;
      auto reported = report_line_not_text(err, notices, got.error(), line_number);
      if (!reported) return ending(reported.error());
      continue;
    }
    if (!got.value()) {
      // Checking, a line meant as an event fails the check as a refused one does.
      const bool noticed = refused != 0 || meant_as_events != 0;
      return ending(options.check_only && noticed ? LoopEnd::LinesRefused : LoopEnd::InputEnded);
    }
    ++line_number;
    const std::span<char> line = *got.value();

    const json::PaddedText trimmed = trimmed_text(line);
    if (trimmed.text.empty()) continue;

    const auto trimmed_lead = static_cast<std::size_t>(trimmed.text.data() - line.data());
    if (options.check_only) {
      auto found = check_one_line(err, notices, trimmed, line_number, trimmed_lead);
      if (!found) return ending(found.error());
      events += found.value().event ? 1U : 0U;
      refused += found.value().refused ? 1U : 0U;
      meant_as_events += found.value().missed ? 1U : 0U;
      continue;
    }

    auto read = reader.read(trimmed);
    if (!read) {
      ++refused;
      auto reported =
          report_unparseable_line(err, notices, read.error(), line_number, trimmed_lead);
      if (!reported) return ending(reported.error());
      continue;
    }
    if (!read.value()) continue;
    ++events;

    // The reader has written the envelope in the text record's form already.
    auto written = event_mapping::emit(*read.value(), rendered, [&](const auto& record) {
      return write_record_line(output, record);
    });
    if (!written) return ending(end_after_write_failure(err, written.error()));
  }
}

LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options,
                      LineCounts& counts) {
  const InputNotices notices = InputNotices::standard_input(
      options.number_lines || options.check_only, findings_output(streams, options));
  return run_line_loop(streams, streams.input(), notices, options, counts);
}

LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options) {
  LineCounts counts;
  return run_line_loop(streams, options, counts);
}

}  // namespace kestrilon::translator
