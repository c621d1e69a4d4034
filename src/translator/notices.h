// The notices on the error stream: their words, and where in the input each one points.
//
// Every notice is one line: a prefix, the text of what went wrong, where it was met if that is
// named, and a line feed, written in one piece. The text of a refused line is the reader's failure
// text, whose line and column count in the line's trimmed text, the only text the reader sees; a
// line that is not text, and a read or write failure, get the stream error's text. With numbered
// lines (--line-number, --check) a notice about a line names that line of the input instead,
// counted from 1 over every line read, and the byte column in it as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "json/parse_error.h"
#include "streams/input_reader.h"
#include "streams/output_writer.h"
#include "streams/stream_error.h"
#include "support/result.h"
#include "translator/loop_end.h"

namespace kestrilon::translator {

/// Writes "kestrilon: skipping unparseable line: <error text>" and a line feed, for `error` as
/// the reader found it in a line's trimmed text. Without `line_number` its position is the one in
/// that text; with it, the position is placed in that input line, its column counting the
/// `trimmed_lead` bytes that trimming removed before the text.
Result<Done, streams::FatalStop> report_unparseable_line(
    streams::ErrorWriter& err, const json::ParseError& error,
    std::optional<std::uint64_t> line_number = std::nullopt, std::size_t trimmed_lead = 0);

/// Writes the notice of a line that is not text, which is skipped like any unparseable line: the
/// same prefix, the stream error's text, and, with `line_number`, " at line <line_number>" and,
/// for a line that is not UTF-8, " column <c>" for its first ill-formed byte (a console line read
/// as UTF-16 has no byte column); then a line feed.
Result<Done, streams::FatalStop> report_skipped_line(streams::ErrorWriter& err,
                                                     const streams::ReadFailure& failure,
                                                     std::optional<std::uint64_t> line_number);

/// How a run ends once reading the input failed: ReadFailed after "kestrilon: error reading
/// input: " and the error's text; NoticeFailed when that notice cannot be written.
LoopEnd end_after_read_failure(streams::ErrorWriter& err, const streams::StreamError& error);

/// How a run ends once writing the output failed: OutputClosed, quietly, when the reader went
/// away; WriteFailed after "kestrilon: error writing output: " and the error's text otherwise;
/// NoticeFailed when that notice cannot be written.
LoopEnd end_after_write_failure(streams::ErrorWriter& err, const streams::StreamError& error);

}  // namespace kestrilon::translator
