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

/// Writes `pieces`, whole lines, to the output and flushes it. Done when all went out; otherwise
/// the way the run ends, as the line loop ends after a failed write: OutputClosed on a broken
/// pipe, WriteFailed once any other failure has been reported.
Result<Done, LoopEnd> write_to_output(streams::StandardStreams& streams,
                                      std::span<const std::string_view> pieces);

/// Reads the next input line: a view into the input reader's block, without its line feed and the
/// one carriage return directly before it, which the caller may change, along with the reader's
/// padding after it, until the next read. Returns the line, nothing at the end of input, or the
/// failure (an input line that is not UTF-8 included).
Result<std::optional<std::span<char>>, streams::ReadFailure> read_input_line(
    streams::InputReader& input);

}  // namespace kestrilon::translator
