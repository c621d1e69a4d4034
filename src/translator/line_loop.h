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

/// Reads the lines of `input` until it ends or a stream fails: for each line, a notice when it is
/// refused and, unless checking only, the records of its event. `file_name` names the file that
/// `input` reads, for the notices about its lines; none for standard input.
LoopEnd run_line_loop(streams::StandardStreams& streams, streams::InputReader& input,
                      const LoopOptions& options, std::optional<std::string_view> file_name);

/// Reads standard input, as run_line_loop does.
LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options = {});

}  // namespace kestrilon::translator
