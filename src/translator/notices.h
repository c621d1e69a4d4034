// The notices on the error stream: their words, and where in the input each one points.
//
// Every notice is one line: a prefix, the text of what went wrong, where it was met if that is
// named, and a line feed, written in one piece. The text of a refused line is the reader's failure
// text, whose line and column count in the line's trimmed text, the only text the reader sees; a
// line that is not text, and a read or write failure, get the stream error's text. With numbered
// lines (--line-number, --check) a notice about a line names that line of the input instead,
// counted from 1 over every line read, and the byte column in it as it was read.
//
// The notices about a named file that --check reads take the form that compilers and linters
// give theirs, which editors and CI annotators read: "FILE:LINE:COLUMN: DESCRIPTION", the file
// named as the command line gave it and its lines counted from 1; a file that cannot be opened or
// read gets "kestrilon: FILE: " and the error's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/parse_error.h"
#include "streams/input_reader.h"
#include "streams/output_writer.h"
#include "streams/stream_error.h"
#include "support/result.h"
#include "translator/command_line.h"
#include "translator/loop_end.h"

namespace kestrilon::translator {

// A notice is the exception on the road of a line: each function here is marked cold, so that the
// line loop that calls them is laid out, and its registers given out, for the lines that pass.

/// Writes "kestrilon: skipping unparseable line: <error text>" and a line feed, for `error` as
/// the reader found it in a line's trimmed text. Without `line_number` its position is the one in
/// that text; with it, the position is placed in that input line, its column counting the
/// `trimmed_lead` bytes that trimming removed before the text.
[[gnu::cold]] Result<Done, streams::FatalStop> report_unparseable_line(
    streams::ErrorWriter& err, const json::ParseError& error,
    std::optional<std::uint64_t> line_number = std::nullopt, std::size_t trimmed_lead = 0);

/// Writes the notice of a line that is not text, which is skipped like any unparseable line: the
/// same prefix, the stream error's text, and, with `line_number`, " at line <line_number>" and,
/// for a line that is not UTF-8, " column <c>" for its first ill-formed byte (a console line read
/// as UTF-16 has no byte column); then a line feed.
[[gnu::cold]] Result<Done, streams::FatalStop> report_skipped_line(
    streams::ErrorWriter& err, const streams::ReadFailure& failure,
    std::optional<std::uint64_t> line_number);

/// How a run ends once reading the input failed: ReadFailed after "kestrilon: error reading
/// input: " and the error's text, or for the file `file_name` after report_unreadable_file's
/// notice; NoticeFailed when that notice cannot be written.
[[gnu::cold]] LoopEnd end_after_read_failure(
    streams::ErrorWriter& err, const streams::StreamError& error,
    std::optional<std::string_view> file_name = std::nullopt);

/// Writes "<file_name>:<line_number>:<column>: <description>" and a line feed, for `error` as the
/// reader found it in the trimmed text of that line of the file; the column counts the
/// `trimmed_lead` bytes that trimming removed before the text.
[[gnu::cold]] Result<Done, streams::FatalStop> report_unparseable_file_line(
    streams::ErrorWriter& err, std::string_view file_name, const json::ParseError& error,
    std::uint64_t line_number, std::size_t trimmed_lead);

/// Writes "<file_name>:<line_number>:<column>: <the stream error's text>" and a line feed for a
/// line of the file that is not text, the column that of its first ill-formed byte; without
/// ":<column>" for a failure that has no byte column.
[[gnu::cold]] Result<Done, streams::FatalStop> report_skipped_file_line(
    streams::ErrorWriter& err, std::string_view file_name, const streams::ReadFailure& failure,
    std::uint64_t line_number);

/// Writes "kestrilon: <file_name>: <the error's text>" and a line feed, for a file that could not
/// be opened or read.
[[gnu::cold]] Result<Done, streams::FatalStop> report_unreadable_file(
    streams::ErrorWriter& err, std::string_view file_name, const streams::StreamError& error);

/// Writes "kestrilon: reading standard input; ignoring '<argument>' (to filter a file: kestrilon <
/// <argument>)" and a line feed: what the filter says at a terminal before it reads. For "-", which
/// names standard input, "kestrilon: reading standard input, as '-' asks (to filter a file:
/// kestrilon < FILE)".
[[gnu::cold]] Result<Done, streams::FatalStop> report_ignored_argument(streams::ErrorWriter& err,
                                                                       std::string_view argument);

/// Writes why a strictly read command line refused an argument, and a line feed:
/// "kestrilon: unknown option '<argument>' (kestrilon --help lists them)", or for an option given
/// twice "kestrilon: option '<argument>' given twice (kestrilon --help lists them)", or for one
/// whose value is missing "kestrilon: option '<argument>' needs a value (kestrilon --help lists
/// them)".
[[gnu::cold]] Result<Done, streams::FatalStop> report_refused_argument(
    streams::ErrorWriter& err, const ArgumentRefusal& refusal);

/// How a run ends once writing the output failed: OutputClosed, quietly, when the reader went
/// away; WriteFailed after "kestrilon: error writing output: " and the error's text otherwise;
/// NoticeFailed when that notice cannot be written.
[[gnu::cold]] LoopEnd end_after_write_failure(streams::ErrorWriter& err,
                                              const streams::StreamError& error);

}  // namespace kestrilon::translator
