#include "translator/line_loop.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/exit_status.h"
#include "translator/action_records.h"
#include "translator/record_reader.h"
#include "translator/trim.h"

namespace kestrilon::translator {
namespace {

using streams::StreamError;
using streams::StreamErrorKind;

constexpr std::string_view kUnparseablePrefix = "kestrilon: skipping unparseable line: ";
constexpr std::string_view kReadFailurePrefix = "kestrilon: error reading input: ";
constexpr std::string_view kWriteFailurePrefix = "kestrilon: error writing output: ";

// One notice: a prefix, the text form of a stream error, where in the input it was met if that is
// to be named, a line feed.
Result<Done, streams::FatalStop> report_stream_error(
    streams::ErrorWriter& err, std::string_view prefix, const StreamError& error,
    std::span<const std::string_view> position = {}) {
  std::string text = streams::to_text(error, err.platform());
  std::array<std::string_view, 7> pieces{prefix, text};
  std::size_t count = 2;
  for (const std::string_view piece : position) pieces[count++] = piece;
  pieces[count++] = "\n";
  return streams::print_to_stderr(err, std::span<const std::string_view>(pieces).first(count));
}

// How a run ends once writing the output failed: quietly when the reader went away, after a
// notice otherwise.
LoopEnd end_after_write_failure(streams::ErrorWriter& err, const StreamError& error) {
  if (error.kind() == StreamErrorKind::BrokenPipe) return LoopEnd::OutputClosed;
  if (!report_stream_error(err, kWriteFailurePrefix, error)) return LoopEnd::NoticeFailed;
  return LoopEnd::WriteFailed;
}

// Writes one record line and flushes the output.
template <streams::LineSource Record>
Result<Done, StreamError> write_record_line(streams::OutputWriter& out, const Record& record) {
  auto written = out.write_line_from(record);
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

// How a run goes on once reading a line failed: with the next line after a line that is not text,
// which is skipped like any unparseable line; otherwise it ends. With numbered lines, the notice
// of a line that is not UTF-8 names where its first ill-formed byte stands in it; a console line
// with a lone surrogate, read as UTF-16, has no byte column, and its notice names the line alone.
std::optional<LoopEnd> end_after_read_failure(streams::ErrorWriter& err, const StreamError& error,
                                              const streams::InputReader& input,
                                              std::optional<std::uint64_t> line_number) {
  const bool skip_line = error.kind() == StreamErrorKind::InvalidData;
  json::ParseErrorTextBuffer buffer;
  std::span<const std::string_view> position;
  std::array<std::string_view, 4> pieces{};
  if (skip_line && line_number) {
    const bool has_column = error == StreamError::fixed(streams::FixedError::InvalidUtf8);
    pieces = json::position_pieces(*line_number, input.ill_formed_offset() + 1, buffer);
    position = std::span<const std::string_view>(pieces).first(has_column ? 4 : 2);
  }
  if (!report_stream_error(err, skip_line ? kUnparseablePrefix : kReadFailurePrefix, error,
                           position)) {
    return LoopEnd::NoticeFailed;
  }
  if (skip_line) return std::nullopt;
  return LoopEnd::ReadFailed;
}

// `error`, found in a line's trimmed text, as a position in the input: on line `line_number` (its
// text holds no line feed, so the error is always on the text's line 1), at a column that counts
// the `trimmed_lead` bytes trimming removed before the text.
json::ParseError in_input_line(const json::ParseError& error, std::uint64_t line_number,
                               std::size_t trimmed_lead) {
  return {error.code, line_number + error.line - 1,
          error.line == 1 ? error.column + trimmed_lead : error.column};
}

}  // namespace

LoopEnd write_to_output(streams::StandardStreams& streams,
                        std::span<const std::string_view> pieces) {
  streams::OutputWriter& output = streams.output();
  for (std::string_view piece : pieces) {
    auto written = output.write_all(piece);
    if (!written) return end_after_write_failure(streams.error(), written.error());
  }
  auto flushed = output.flush();
  if (!flushed) return end_after_write_failure(streams.error(), flushed.error());
  return LoopEnd::InputEnded;
}

int exit_status(LoopEnd end) {
  switch (end) {
    case LoopEnd::InputEnded:
    case LoopEnd::OutputClosed:
      return kExitSuccess;
    case LoopEnd::ReadFailed:
    case LoopEnd::WriteFailed:
      return kExitStreamFailed;
    case LoopEnd::LinesRefused:
      return kExitLinesRefused;
    case LoopEnd::NoticeFailed:
      return kExitNoticeFailed;
  }
  return kExitNoticeFailed;
}

Result<std::optional<std::span<char>>, StreamError> read_input_line(streams::InputReader& input) {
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

Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error) {
  json::ParseErrorTextBuffer buffer;
  auto text = json::text_pieces(error, buffer);
  const std::string_view pieces[] = {
      kUnparseablePrefix, text[0], text[1], text[2], text[3], text[4], "\n"};
  return streams::print_to_stderr(err, pieces);
}

LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options) {
  streams::InputReader& input = streams.input();
  streams::OutputWriter& output = streams.output();
  streams::ErrorWriter& err = streams.error();
  const EventMapping& mapping = event_mapping();
  const bool number_lines = options.number_lines || options.check_only;
  RecordReader reader;
  streams::LineBuffer rendered;
  // Every line read counts, the blank ones and those that are not text too.
  std::uint64_t line_number = 0;
  bool refused = false;

  for (;;) {
    auto got = read_input_line(input);
    if (!got) {
      const bool skips_line = got.error().kind() == StreamErrorKind::InvalidData;
      line_number += skips_line ? 1 : 0;
      refused = refused || skips_line;
      const auto end = end_after_read_failure(
          err, got.error(), input, number_lines ? std::optional(line_number) : std::nullopt);
      if (end) return *end;
      continue;
    }
    if (!got.value()) {
      return options.check_only && refused ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
    }
    ++line_number;
    const std::span<char> line = *got.value();

    const json::PaddedText trimmed = trimmed_text(line);
    if (trimmed.text.empty()) continue;

    auto read = reader.read(trimmed);
    if (!read) {
      refused = true;
      const json::ParseError shown =
          number_lines ? in_input_line(read.error(), line_number,
                                       static_cast<std::size_t>(trimmed.text.data() - line.data()))
                       : read.error();
      if (!report_unparseable_line(err, shown)) return LoopEnd::NoticeFailed;
      continue;
    }
    if (!read.value() || options.check_only) continue;

    // The reader has written the envelope in the text record's form already.
    auto written = mapping.emit(*read.value(), rendered, [&](const auto& record) {
      return write_record_line(output, record);
    });
    if (!written) return end_after_write_failure(err, written.error());
  }
}

}  // namespace kestrilon::translator
