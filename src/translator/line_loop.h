// The line loop: read a line, trim it, read it as JSON, report it or write its action records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "streams/input_reader.h"
#include "streams/line_buffer.h"
#include "streams/process.h"
#include "support/result.h"
#include "translator/loop_end.h"

namespace kestrilon::translator {

/// How a run treats its lines, beyond reading them and writing the records of the events.
struct LoopOptions {
  /// Each notice about a line names that line of the input, counted from 1 over every line read,
  /// and the byte column in it as it was read, white space that trimming removed included;
  /// otherwise the position is the one in the trimmed text, always on line 1
  /// (translator/notices.h).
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
/// at all), as run_line_loop checks with check_only. Lines are counted in each input from 1, and
/// the notices about a named file name it (translator/notices.h). A file that cannot be opened or
/// read gets one notice, and checking goes on with the next. Ends with InputUnreadable when an
/// input could not be opened or read, else LinesRefused when a line was refused, else
/// InputEnded; with NoticeFailed at once when a notice could not be written.
LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options);

/// Says that `argument` is not an option, or one given twice, and ends with ArgumentsRefused
/// (NoticeFailed when that cannot be written).
LoopEnd refuse_argument(streams::ErrorWriter& err, std::string_view argument);

/// Writes `pieces`, whole lines, to the output and flushes it. Done when all went out; otherwise
/// the way the run ends, as the line loop ends after a failed write: OutputClosed on a broken
/// pipe, WriteFailed once any other failure has been reported.
Result<Done, LoopEnd> write_to_output(streams::StandardStreams& streams,
                                      std::span<const std::string_view> pieces);

/// What read_input_line found.
enum class LineRead {
  Line,        ///< An input line.
  EndOfInput,  ///< No byte could be read any more.
};

/// Reads the next input line into `line` (emptied first), without its line feed and the one
/// carriage return directly before it. Returns Line or EndOfInput, or the failure (an input line
/// that is not UTF-8 included).
Result<LineRead, streams::ReadFailure> read_input_line(streams::InputReader& input,
                                                       streams::LineBuffer& line);

}  // namespace kestrilon::translator
