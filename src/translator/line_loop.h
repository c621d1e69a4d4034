// The line loop: read a line, trim it, read it as JSON, report it or write its action records.
#pragma once

#include <cstdint>

#include "streams/growable_buffer.h"
#include "streams/input_reader.h"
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
  /// The runs (translator/runs.h) end with a summary of the lines counted (LineCounts); the loop
  /// counts them in any case.
  bool summary = false;
};

/// What the line loop counted in one input, up to where it stopped. Every line read counts once,
/// as the lines of the notices are numbered: as an event, as refused, or as passed over.
struct LineCounts {
  /// Every line read, the blank ones and those that are not text included.
  std::uint64_t lines_read = 0;
  /// The lines that are events: the filter wrote, or began to write, their records; checking
  /// only, the lines whose records the filter would write.
  std::uint64_t events = 0;
  /// The lines refused with a notice: not well-formed JSON, or not text.
  std::uint64_t refused = 0;
  /// Checking only: the well-formed lines meant as events that the filter passes over, or that
  /// readers take otherwise, each with a notice (translator/missed_events.h). They count among
  /// the lines passed over, or among the events for those the filter takes.
  std::uint64_t meant_as_events = 0;

  /// The lines passed over in silence by the filter: the well-formed ones that are no event, and
  /// the blank ones.
  constexpr std::uint64_t passed_over() const { return lines_read - events - refused; }

  constexpr LineCounts& operator+=(const LineCounts& other) {
    lines_read += other.lines_read;
    events += other.events;
    refused += other.refused;
    meant_as_events += other.meant_as_events;
    return *this;
  }
  friend constexpr bool operator==(const LineCounts&, const LineCounts&) = default;
};

/// Reads the lines of `input` until it ends or a stream fails: for each line, a notice when it is
/// refused and, unless `options` asks to check only, the records of its event. Every notice about
/// `input` goes out in the form of `notices`, which the caller made for it; of `options`, only
/// check_only counts here. Sets `counts` to what it read, however it ended.
LoopEnd run_line_loop(streams::StandardStreams& streams, streams::InputReader& input,
                      const InputNotices& notices, const LoopOptions& options, LineCounts& counts);

/// Reads standard input, as run_line_loop does, its notices numbered as `options` says.
LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options,
                      LineCounts& counts);

/// Reads standard input, as run_line_loop does, and keeps no counts.
LoopEnd run_line_loop(streams::StandardStreams& streams, const LoopOptions& options = {});

}  // namespace kestrilon::translator
