// The line loop: read a line, trim it, read it as JSON, report it or write its action records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "json/parse_error.h"
#include "streams/input_reader.h"
#include "streams/line_buffer.h"
#include "streams/output_writer.h"
#include "streams/process.h"
#include "support/result.h"

namespace kestrilon::translator {

/// How the line loop ended.
enum class LoopEnd {
  InputEnded,    ///< No byte could be read any more.
  OutputClosed,  ///< The reader of the output went away (a broken pipe).
  ReadFailed,    ///< Reading the input failed; the failure has been reported.
  WriteFailed,   ///< Writing the output failed; the failure has been reported.
  NoticeFailed,  ///< A notice could not be written; the fatal report has been made.
  LinesRefused,  ///< Checking only: the input ended, and at least one line was refused.
};

/// The exit status for a way of ending (support/exit_status.h): kExitSuccess, kExitStreamFailed
/// after a reported read or write failure, kExitLinesRefused when a check refused a line,
/// kExitNoticeFailed after a failed notice.
int exit_status(LoopEnd end);

/// How a run treats its lines, beyond reading them and writing the records of the events.
struct LoopOptions {
  /// Each notice about a line names that line of the input, counted from 1 over every line read,
  /// and the byte column in it as it was read, white space that trimming removed included;
  /// otherwise the position is the one in the trimmed text, always on line 1.
  bool number_lines = false;
  /// Only check the lines: no record is written, each notice names its line as number_lines
  /// does, and a run that refused any line ends with LinesRefused.
  bool check_only = false;
};

/// Runs the whole program over `streams` until the input ends or a stream fails.
LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options = {});

/// Writes `pieces`, whole lines, to the output and flushes it, then ends as the line loop ends
/// after a write: OutputClosed on a broken pipe, WriteFailed once any other failure has been
/// reported with "kestrilon: error writing output: ", InputEnded when all went out.
LoopEnd write_to_output(streams::StandardStreams& streams,
                        std::span<const std::string_view> pieces);

/// Reads the next input line: a view into the input reader's block, without its line feed and the
/// one carriage return directly before it, which the caller may change, along with the reader's
/// padding after it, until the next read. Returns the line, nothing at the end of input, or the
/// stream error (an input line that is not UTF-8 included).
Result<std::optional<std::span<char>>, streams::StreamError> read_input_line(
    streams::InputReader& input);

/// Writes the notice "kestrilon: skipping unparseable line: <error text>" and a line feed.
Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error);

}  // namespace kestrilon::translator
