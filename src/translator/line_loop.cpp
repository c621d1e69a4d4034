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
constexpr std::string_view kProgramPrefix = "kestrilon: ";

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
// line's own padding: it decodes the event members in place, and ends the text in the padding.
json::PaddedText trimmed_text(streams::LineBuffer& line) {
  static_assert(streams::LineBuffer::kPadding >= json::kTextPadding);
  const std::string_view trimmed = trim_white_space(line.view());
  return {{line.data() + (trimmed.data() - line.view().data()), trimmed.size()}};
}

// The notice for a refused line of a named file, as linters and compilers write theirs:
// "FILE:LINE:COLUMN: DESCRIPTION".
Result<Done, streams::FatalStop> report_file_line(streams::ErrorWriter& err,
                                                  std::string_view file_name, std::uint64_t line,
                                                  std::uint64_t column,
                                                  std::string_view description) {
  json::ParseErrorTextBuffer buffer;
  const auto position = json::position_pieces(line, column, buffer);
  const std::string_view pieces[] = {file_name,   ":",  position[1], ":",
                                     position[3], ": ", description, "\n"};
  return streams::print_to_stderr(err, pieces);
}

// The notice for a named file that could not be opened or read: "kestrilon: FILE: <error>".
Result<Done, streams::FatalStop> report_unreadable_file(streams::ErrorWriter& err,
                                                        std::string_view file_name,
                                                        const StreamError& error) {
  const std::string text = streams::to_text(error, err.platform());
  const std::string_view pieces[] = {kProgramPrefix, file_name, ": ", text, "\n"};
  return streams::print_to_stderr(err, pieces);
}

// How a run goes on once reading a line failed: with the next line after a line that is not text,
// which is skipped like any unparseable line; otherwise it ends. With numbered lines, the notice
// of a line that is not UTF-8 names where its first ill-formed byte stands in it; a console line
// with a lone surrogate, read as UTF-16, has no byte column, and its notice names the line alone.
// A named file's lines are always numbered, and it is never a console.
std::optional<LoopEnd> end_after_read_failure(streams::ErrorWriter& err, const StreamError& error,
                                              const streams::InputReader& input,
                                              std::optional<std::uint64_t> line_number,
                                              std::optional<std::string_view> file_name) {
  const bool skip_line = error.kind() == StreamErrorKind::InvalidData;
  Result<Done, streams::FatalStop> reported = Done{};
  if (file_name && skip_line) {
    reported =
        report_file_line(err, *file_name, line_number.value_or(1), input.ill_formed_offset() + 1,
                         streams::to_text(error, err.platform()));
  } else if (file_name) {
    reported = report_unreadable_file(err, *file_name, error);
  } else {
    json::ParseErrorTextBuffer buffer;
    std::span<const std::string_view> position;
    std::array<std::string_view, 4> pieces{};
    if (skip_line && line_number) {
      const bool has_column = error == StreamError::fixed(streams::FixedError::InvalidUtf8);
      pieces = json::position_pieces(*line_number, input.ill_formed_offset() + 1, buffer);
      position = std::span<const std::string_view>(pieces).first(has_column ? 4 : 2);
    }
    reported = report_stream_error(err, skip_line ? kUnparseablePrefix : kReadFailurePrefix, error,
                                   position);
  }
  if (!reported) return LoopEnd::NoticeFailed;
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
    case LoopEnd::InputUnreadable:
    case LoopEnd::ArgumentsRefused:
      return kExitNotChecked;
    case LoopEnd::NoticeFailed:
      return kExitNoticeFailed;
  }
  return kExitNoticeFailed;
}

Result<bool, StreamError> read_input_line(streams::InputReader& input, streams::LineBuffer& line) {
  line.clear();
  auto appended = input.read_until_line_feed(line);
  if (!appended) return Failure{appended.error()};
  if (appended.value() == 0) return false;
  std::string_view bytes = line.view();
  if (bytes.back() == '\n') {
    bool carriage_return = bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r';
    line.truncate(bytes.size() - (carriage_return ? 2 : 1));
  }
  return true;
}

Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error) {
  json::ParseErrorTextBuffer buffer;
  auto text = json::text_pieces(error, buffer);
  const std::string_view pieces[] = {
      kUnparseablePrefix, text[0], text[1], text[2], text[3], text[4], "\n"};
  return streams::print_to_stderr(err, pieces);
}

namespace {

// The loop over the lines of `input`, which is standard input or the file named `file_name`.
LoopEnd run_lines(streams::StandardStreams& streams, streams::InputReader& input,
                  const LoopOptions& options, std::optional<std::string_view> file_name) {
  streams::OutputWriter& output = streams.output();
  streams::ErrorWriter& err = streams.error();
  const EventMapping& mapping = event_mapping();
  const bool number_lines = options.number_lines || options.check_only;
  streams::LineBuffer line;
  RecordReader reader;
  streams::LineBuffer rendered;
  // Every line read counts, the blank ones and those that are not text too.
  std::uint64_t line_number = 0;
  bool refused = false;

  for (;;) {
    auto got = read_input_line(input, line);
    if (!got) {
      const bool skips_line = got.error().kind() == StreamErrorKind::InvalidData;
      line_number += skips_line ? 1 : 0;
      refused = refused || skips_line;
      const auto end = end_after_read_failure(
          err, got.error(), input, number_lines ? std::optional(line_number) : std::nullopt,
          file_name);
      if (end) return *end;
      continue;
    }
    if (!got.value()) {
      return options.check_only && refused ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
    }
    ++line_number;

    const json::PaddedText trimmed = trimmed_text(line);
    if (trimmed.text.empty()) continue;

    auto read = reader.read(trimmed);
    if (!read) {
      refused = true;
      const json::ParseError shown =
          number_lines ? in_input_line(read.error(), line_number,
                                       static_cast<std::size_t>(trimmed.text.data() - line.data()))
                       : read.error();
      const auto reported = file_name ? report_file_line(err, *file_name, shown.line, shown.column,
                                                         json::description(shown.code))
                                      : report_unparseable_line(err, shown);
      if (!reported) return LoopEnd::NoticeFailed;
      continue;
    }
    if (!read.value() || options.check_only) continue;

    // The reader has flattened the envelope's line breaks already.
    auto written = mapping.emit(*read.value(), rendered, [&](const auto& record) {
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
  if (ignored && streams.platform().is_terminal(streams::StandardStream::Input)) {
    const std::string_view pieces[] = {kProgramPrefix, "reading standard input; ignoring '",
                                       *ignored,       "' (to filter a file: kestrilon < ",
                                       *ignored,       ")\n"};
    if (!streams::print_to_stderr(streams.error(), pieces)) return LoopEnd::NoticeFailed;
  }
  return run_line_loop(streams, options);
}

LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options) {
  LoopOptions checking = options;
  checking.check_only = true;
  constexpr std::string_view kStandardInput[] = {"-"};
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
  if (unreadable) return LoopEnd::InputUnreadable;
  return refused ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
}

LoopEnd refuse_argument(streams::ErrorWriter& err, std::string_view argument) {
  const std::string_view pieces[] = {kProgramPrefix, "unknown option '", argument,
                                     "' (kestrilon --help lists them)\n"};
  if (!streams::print_to_stderr(err, pieces)) return LoopEnd::NoticeFailed;
  return LoopEnd::ArgumentsRefused;
}

}  // namespace kestrilon::translator
