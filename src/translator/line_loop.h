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
  InputEnded,        ///< No byte could be read any more.
  OutputClosed,      ///< The reader of the output went away (a broken pipe).
  ReadFailed,        ///< Reading the input failed; the failure has been reported.
  WriteFailed,       ///< Writing the output failed; the failure has been reported.
  NoticeFailed,      ///< A notice could not be written; the fatal report has been made.
  LinesRefused,      ///< Checking only: the input ended, and at least one line was refused.
  InputUnreadable,   ///< Checking: an input could not be opened or read; that has been reported.
  ArgumentsRefused,  ///< The command line was refused before anything was read; reported.
};

/// The exit status for a way of ending (support/exit_status.h): kExitSuccess, kExitStreamFailed
/// after a reported read or write failure, kExitLinesRefused when a check refused a line,
/// kExitNotChecked when an input could not be checked or the command line was refused,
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

/// Runs the filter over standard input, as run_line_loop does. When an argument was `ignored` and
/// someone may be typing at standard input (a terminal), says first that standard input is read
/// and that argument ignored: at a terminal that is what waits for typed lines.
LoopEnd run_filter(streams::StandardStreams& streams, const LoopOptions& options,
                   std::optional<std::string_view> ignored);

/// Checks each input of `names` in turn, in that order (standard input for "-", and for no name
/// at all), as run_line_loop checks with check_only. Lines are counted in each input from 1; a
/// notice for a line of a named file names the file, the line and the column. A file that cannot
/// be opened or read gets one notice, and checking goes on with the next. Ends with
/// InputUnreadable when an input could not be opened or read, LinesRefused when every input was
/// read and a line refused, InputEnded when no line was, NoticeFailed at once when a notice could
/// not be written.
LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options);

/// Writes the notice that `argument` is not an option, or is one given twice, and ends with
/// ArgumentsRefused (NoticeFailed when the notice could not be written).
LoopEnd refuse_argument(streams::ErrorWriter& err, std::string_view argument);

/// Writes `pieces`, whole lines, to the output and flushes it, then ends as the line loop ends
/// after a write: OutputClosed on a broken pipe, WriteFailed once any other failure has been
/// reported with "kestrilon: error writing output: ", InputEnded when all went out.
LoopEnd write_to_output(streams::StandardStreams& streams,
                        std::span<const std::string_view> pieces);

/// Reads the next input line into `line` (emptied first), without its line feed and the one
/// carriage return directly before it. Returns true for a line, false at the end of input, or the
/// stream error (an input line that is not UTF-8 included).
Result<bool, streams::StreamError> read_input_line(streams::InputReader& input,
                                                   streams::LineBuffer& line);

/// Writes the notice "kestrilon: skipping unparseable line: <error text>" and a line feed.
Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error);

}  // namespace kestrilon::translator
