/*
 * Turns each failure of a run into one line on the error stream. The reporting functions gather
 * string views of fixed words, argument or file names, error texts and position digits, and all of
 * them end in print_notice, which adds the prefix and the line feed. Positions are first converted
 * to input lines and byte columns counted from 1. The two end_after functions also choose the
 * LoopEnd, so a notice that cannot be written takes precedence over the failure it was about. No
 * state is kept between calls; line numbers and trimmed byte counts come from the caller.
 */
#include "translator/notices.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrilon::translator {
namespace {

using streams::StreamError;

// Shared by lines the JSON reader refuses and lines that are not text, so both kinds of skipped
// line start alike.
constexpr std::string_view kUnparseablePrefix = "kestrilon: skipping unparseable line: ";
constexpr std::string_view kReadFailurePrefix = "kestrilon: error reading input: ";
constexpr std::string_view kWriteFailurePrefix = "kestrilon: error writing output: ";
constexpr std::string_view kProgramPrefix = "kestrilon: ";

// One notice: its prefix, its text in at most seven pieces, a line feed, put together so that it
// goes out in one write.
Result<Done, streams::FatalStop> print_notice(streams::ErrorWriter& err, std::string_view prefix,
                                              std::span<const std::string_view> text) {
  // Nine places are the prefix, up to seven text pieces and the line feed. The loop below does not
  // check this bound, so a caller that needs more pieces must enlarge the array.
  std::array<std::string_view, 9> pieces{prefix};
  std::size_t count = 1;
  for (const std::string_view piece : text) pieces[count++] = piece;
  pieces[count++] = "\n";
  // Only the filled places are passed on: a text of three pieces gives a count of 5.
  return streams::print_to_stderr(err, std::span<const std::string_view>(pieces).first(count));
}

// A notice whose text is a stream error's.
Result<Done, streams::FatalStop> report_stream_error(streams::ErrorWriter& err,
                                                     std::string_view prefix,
                                                     const StreamError& error) {
  // The string owns the bytes that the piece only views, so it has to live until print_notice
  // returns.
  const std::string text = streams::to_text(error, err.platform());
  const std::string_view pieces[] = {text};
  return print_notice(err, prefix, pieces);
}

// `error`, found in a line's trimmed text, as a position in input line `line_number`: the text
// holds no line feed, so the error is on the text's line 1, and its column counts the
// `trimmed_lead` bytes trimming removed before the text.
json::ParseError in_input_line(const json::ParseError& error, std::uint64_t line_number,
                               std::size_t trimmed_lead) {
  // The line in `error` is dropped for the caller's. With 3 bytes trimmed, column 5 of the text
  // becomes column 8 of input line `line_number`.
  return {error.code, line_number, error.column + trimmed_lead};
}

// The notice about a line of a named file: "<file_name>:<line>:<column>: <text>", or without
// ":<column>" when there is none.
Result<Done, streams::FatalStop> report_file_line(streams::ErrorWriter& err,
                                                  std::string_view file_name, std::uint64_t line,
                                                  std::optional<std::uint64_t> column,
                                                  std::string_view text) {
  json::ParseErrorTextBuffer buffer;
  // Pieces 1 and 3 are the line and column digits; pieces 0 and 2 are the words between them,
  // which this form replaces with colons. The 0 standing in for an absent column is never printed,
  // since the branch below leaves piece 3 out.
  const auto position = json::position_pieces(line, column.value_or(0), buffer);
  if (!column) {
    const std::string_view pieces[] = {":", position[1], ": ", text};
    return print_notice(err, file_name, pieces);
  }
  // The file name takes the prefix's place, so the notice begins with it and not with the
  // program's name.
  const std::string_view pieces[] = {":", position[1], ":", position[3], ": ", text};
  return print_notice(err, file_name, pieces);
}

}  // namespace

Result<Done, streams::FatalStop> report_unparseable_file_line(streams::ErrorWriter& err,
                                                              std::string_view file_name,
                                                              const json::ParseError& error,
                                                              std::uint64_t line_number,
                                                              std::size_t trimmed_lead) {
  // A refused JSON text has a column in every case, so this notice always takes the form with both
  // numbers.
  const json::ParseError placed = in_input_line(error, line_number, trimmed_lead);
  return report_file_line(err, file_name, placed.line, placed.column,
                          json::description(placed.code));
}

Result<Done, streams::FatalStop> report_skipped_file_line(streams::ErrorWriter& err,
                                                          std::string_view file_name,
                                                          const streams::ReadFailure& failure,
                                                          std::uint64_t line_number) {
  const std::string text = streams::to_text(failure.error, err.platform());
  std::optional<std::uint64_t> column;
  // The offset counts from 0 and the column from 1: an ill-formed byte at offset 4 is shown at
  // column 5. Without an offset the column stays empty and is left out.
  if (failure.ill_formed_offset) column = *failure.ill_formed_offset + 1;
  return report_file_line(err, file_name, line_number, column, text);
}

Result<Done, streams::FatalStop> report_unreadable_file(streams::ErrorWriter& err,
                                                        std::string_view file_name,
                                                        const StreamError& error) {
  const std::string text = streams::to_text(error, err.platform());
  const std::string_view pieces[] = {file_name, ": ", text};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_ignored_argument(streams::ErrorWriter& err,
                                                         std::string_view argument) {
  const std::string_view pieces[] = {"reading standard input; ignoring '", argument,
                                     "' (to filter a file: kestrilon < ", argument, ")"};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_refused_argument(streams::ErrorWriter& err,
                                                         std::string_view argument) {
  const std::string_view pieces[] = {"unknown option '", argument,
                                     "' (kestrilon --help lists them)"};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error,
                                                         std::optional<std::uint64_t> line_number,
                                                         std::size_t trimmed_lead) {
  json::ParseErrorTextBuffer buffer;
  // Without a line number the error keeps its position in the trimmed text, and `trimmed_lead` has
  // no effect.
  const auto text = json::text_pieces(
      line_number ? in_input_line(error, *line_number, trimmed_lead) : error, buffer);
  return print_notice(err, kUnparseablePrefix, text);
}

Result<Done, streams::FatalStop> report_skipped_line(streams::ErrorWriter& err,
                                                     const streams::ReadFailure& failure,
                                                     std::optional<std::uint64_t> line_number) {
  const std::string text = streams::to_text(failure.error, err.platform());
  // Room for the error's text and the four position pieces.
  std::array<std::string_view, 5> pieces{text};
  std::size_t count = 1;
  json::ParseErrorTextBuffer buffer;
  if (line_number) {
    // Without an offset this yields column 1, a mere filler that `shown` keeps out of the notice.
    const auto position =
        json::position_pieces(*line_number, failure.ill_formed_offset.value_or(0) + 1, buffer);
    // Four pieces give the line and the column with their words; the first two give the line
    // alone.
    const std::size_t shown = failure.ill_formed_offset ? 4 : 2;
    for (std::size_t i = 0; i < shown; ++i) pieces[count++] = position[i];
  }
  return print_notice(err, kUnparseablePrefix,
                      std::span<const std::string_view>(pieces).first(count));
}

LoopEnd end_after_read_failure(streams::ErrorWriter& err, const StreamError& error,
                               std::optional<std::string_view> file_name) {
  // A named file gets the notice with its name, the same one as when it cannot be opened;
  // otherwise the general read failure prefix is used.
  const auto reported = file_name ? report_unreadable_file(err, *file_name, error)
                                  : report_stream_error(err, kReadFailurePrefix, error);
  if (!reported) return LoopEnd::NoticeFailed;
  return LoopEnd::ReadFailed;
}

LoopEnd end_after_write_failure(streams::ErrorWriter& err, const StreamError& error) {
  // Tested before anything is printed, so a reader that stops early causes no notice, and
  // exit_status maps this ending to success.
  if (error.kind() == streams::StreamErrorKind::BrokenPipe) return LoopEnd::OutputClosed;
  if (!report_stream_error(err, kWriteFailurePrefix, error)) return LoopEnd::NoticeFailed;
  return LoopEnd::WriteFailed;
}

}  // namespace kestrilon::translator
