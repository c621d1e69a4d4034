/*
 * Runs the translator over input lines: each is read into one reused buffer, trimmed, parsed in
 * place by RecordReader and, if it is an event, written out as action records through
 * EventMapping. A line that cannot be parsed, or a read failure that costs only its line, is
 * reported and passed over; other read failures, failed writes and failed notices end the loop
 * with a LoopEnd. run_line_loop and run_filter serve standard input, while check_inputs puts
 * several inputs through the same loop without writing records and folds their results into one.
 */
#include "translator/line_loop.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "translator/action_records.h"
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
// line's own padding: it decodes the event members in place, and ends the text in the padding.
json::PaddedText trimmed_text(streams::LineBuffer& line) {
  static_assert(streams::LineBuffer::kPadding >= json::kTextPadding);
  const std::string_view trimmed = trim_white_space(line.view());
  // The view is read-only, so its offset is applied to the line's writable data: for "  {}" the
  // text starts at data() + 2 with size 2.
  return {{line.data() + (trimmed.data() - line.view().data()), trimmed.size()}};
}

}  // namespace

// Stops at the first piece that fails, leaving the rest unwritten, and flushes once after the last
// piece.
Result<Done, LoopEnd> write_to_output(streams::StandardStreams& streams,
                                      std::span<const std::string_view> pieces) {
  streams::OutputWriter& output = streams.output();
  for (std::string_view piece : pieces) {
    auto written = output.write_all(piece);
    if (!written) return Failure{end_after_write_failure(streams.error(), written.error())};
  }
  auto flushed = output.flush();
  if (!flushed) return Failure{end_after_write_failure(streams.error(), flushed.error())};
  return Done{};
}

// Replaces the contents of `line`, so views into the previous line end here. A blank line still
// counts as a Line; only a read that appends nothing is EndOfInput.
Result<LineRead, streams::ReadFailure> read_input_line(streams::InputReader& input,
                                                       streams::LineBuffer& line) {
  line.clear();
  auto appended = input.read_until_line_feed(line);
  if (!appended) return Failure{appended.error()};
  if (appended.value() == 0) return LineRead::EndOfInput;
  std::string_view bytes = line.view();
  // "a\r\n" has size 3 and is cut to 1, "\n" to 0. A last line without a line feed stays whole,
  // even if it ends in a carriage return.
  if (bytes.back() == '\n') {
    bool carriage_return = bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r';
    line.truncate(bytes.size() - (carriage_return ? 2 : 1));
  }
  return LineRead::Line;
}

namespace {

// The loop over the lines of `input`: standard input, or the file named `file_name`, whose notices
// name it.
LoopEnd run_lines(streams::StandardStreams& streams, streams::InputReader& input,
                  const LoopOptions& options, std::optional<std::string_view> file_name) {
  streams::OutputWriter& output = streams.output();
  streams::ErrorWriter& err = streams.error();
  const EventMapping& mapping = event_mapping();
  // Checking turns numbering on, so notices about standard input can tell which line was refused.
  const bool number_lines = options.number_lines || options.check_only;
  streams::LineBuffer line;
  RecordReader reader;
  streams::LineBuffer rendered;
  // Every line read counts, the blank ones and those that are not text too.
  std::uint64_t line_number = 0;
  bool refused = false;
  // The number a notice names its line by, when lines are numbered.
  const auto numbered = [number_lines](std::uint64_t number) {
    return number_lines ? std::optional(number) : std::nullopt;
  };

  for (;;) {
    auto got = read_input_line(input, line);
    if (!got) {
      if (!got.error().skips_line())
        return end_after_read_failure(err, got.error().error, file_name);
      // The `continue` below bypasses the normal increment, so a skipped line is counted here to
      // keep later numbers right.
      ++line_number;
      refused = true;
      const auto reported =
          file_name ? report_skipped_file_line(err, *file_name, got.error(), line_number)
                    : report_skipped_line(err, got.error(), numbered(line_number));
      if (!reported) return LoopEnd::NoticeFailed;
      continue;
    }
    if (got.value() == LineRead::EndOfInput) {
      // Refused lines change the result only when checking; plain translation has already reported
      // them and ends normally.
      return options.check_only && refused ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
    }
    ++line_number;

    const json::PaddedText trimmed = trimmed_text(line);
    if (trimmed.text.empty()) continue;

    // Decoding rewrites the bytes of `line`, and the envelope is a view into them, so `line` must
    // stay untouched until emit is done. That is why the text record renders into the separate
    // `rendered`.
    auto read = reader.read(trimmed);
    if (!read) {
      refused = true;
      // The reader saw only the trimmed text, so the notice also gets the count of bytes cut from
      // the front, 2 for "  {".
      const auto trimmed_lead = static_cast<std::size_t>(trimmed.text.data() - line.data());
      const auto reported = file_name ? report_unparseable_file_line(err, *file_name, read.error(),
                                                                     line_number, trimmed_lead)
                                      : report_unparseable_line(
                                            err, read.error(), numbered(line_number), trimmed_lead);
      if (!reported) return LoopEnd::NoticeFailed;
      continue;
    }
    // Valid JSON that is no event passes silently; when checking, events stop here too, after
    // their grammar has been read.
    if (!read.value() || options.check_only) continue;

    // The reader has flattened the envelope's line breaks already.
    auto written = mapping.emit(*read.value(), rendered, [&](const auto& record) {
      // Each record is flushed on its own, and a failure converts to false, so emit sends no
      // further records of this event.
      return write_record_line(output, record);
    });
    if (!written) return end_after_write_failure(err, written.error());
  }
}

}  // namespace

LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options) {
  return run_lines(streams, streams.input(), options, std::nullopt);
}

LoopEnd run_filter(streams::StandardStreams& streams, const LoopOptions& options,
                   std::optional<std::string_view> ignored) {
  // The notice is given only when input comes from a terminal; otherwise the argument is passed
  // over silently.
  if (ignored && streams.platform().is_terminal(streams::StandardStream::Input)) {
    if (!report_ignored_argument(streams.error(), *ignored)) return LoopEnd::NoticeFailed;
  }
  return run_line_loop(streams, options);
}

// Goes on to the next name after an unreadable or refused input, so one run reports on them all;
// only a failed notice ends it early.
LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options) {
  LoopOptions checking = options;
  checking.check_only = true;
  constexpr std::string_view kStandardInput[] = {"-"};
  // With no names the list becomes the single "-", which means standard input.
  if (names.empty()) names = kStandardInput;
  streams::Platform& platform = streams.platform();
  bool refused = false;
  bool unreadable = false;
  for (const std::string_view name : names) {
    LoopEnd end = LoopEnd::InputEnded;
    if (name == "-") {
      end = run_lines(streams, streams.input(), checking, std::nullopt);
    } else {
      auto file = platform.open_file(name);
      if (!file) {
        if (!report_unreadable_file(streams.error(), name, file.error())) {
          return LoopEnd::NoticeFailed;
        }
        unreadable = true;
        continue;
      }
      {
        streams::InputReader reader(platform, file.value());
        end = run_lines(streams, reader, checking, name);
      }
      platform.close_file(file.value());
    }
    // The file is already closed here, so returning early leaves none open.
    switch (end) {
      case LoopEnd::NoticeFailed:
        return end;
      case LoopEnd::ReadFailed:
        unreadable = true;
        break;
      case LoopEnd::LinesRefused:
        refused = true;
        break;
      default:
        break;
    }
  }
  // An unreadable input outranks refused lines: with one of each, the result is InputUnreadable.
  if (unreadable) return LoopEnd::InputUnreadable;
  return refused ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
}

LoopEnd refuse_argument(streams::ErrorWriter& err, std::string_view argument) {
  if (!report_refused_argument(err, argument)) return LoopEnd::NoticeFailed;
  return LoopEnd::ArgumentsRefused;
}

}  // namespace kestrilon::translator
