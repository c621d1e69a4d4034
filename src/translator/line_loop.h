// The line loop: read a line, trim it, read it as JSON, report it or write its action records.
#pragma once

#include "streams/input_reader.h"
#include "streams/growable_buffer.h"
#include "streams/process.h"
#include "support/result.h"
#include "translator/loop_end.h"
#include "translator/report_format.h"

namespace kestrilon::translator {

// The form of the notices about an input (translator/notices.h, which comes to include this
// header through the command line's).
class InputNotices;

/// How a run treats its lines, beyond reading them and writing the records of the events.
struct LoopOptions {
  /// Each notice about a line of standard input names that line of the input, counted from 1 over
  /// every line read, and the byte column in it as it was read, white space that trimming removed
  /// included; otherwise the position is the one in the trimmed text, always on line 1
  /// (InputNotices, translator/notices.h).
  bool number_lines = false;
  /// Only check the lines: no record is written, each notice names its line as number_lines
  /// does, and a run that refused any line ends with LinesRefused.
  bool check_only = false;
  /// Checking only: the form of the findings (translator/report_format.h); the text form is the
  /// notices on the error stream, the others go to the output.
  ReportFormat format = ReportFormat::Text;
};

/// Reads the lines of `input` until it ends or a stream fails: for each line, a notice when it is
/// refused and, unless `options` asks to check only, the records of its event. Every notice about
/// `input` goes out in the form of `notices`, which the caller made for it; of `options`, only
/// check_only counts here.
LoopEnd run_line_loop(streams::StandardStreams& streams, streams::InputReader& input,
                      const InputNotices& notices, const LoopOptions& options);

/// Reads standard input, as run_line_loop does, its notices numbered as `options` says.
LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options = {});

}  // namespace kestrilon::translator
