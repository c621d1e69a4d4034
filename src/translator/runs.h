// The runs the command line asks for, each over the line loop: the filter, the check of the inputs
// named, the refusal of a command line, and the text that --help and --version write.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "streams/output_writer.h"
#include "streams/process.h"
#include "support/result.h"
#include "translator/command_line.h"
#include "translator/line_loop.h"
#include "translator/loop_end.h"

namespace kestrilon::translator {

/// Runs the filter over standard input, as run_line_loop does. When an argument was `ignored` (or
/// standard input named as "-") and someone may be typing at standard input (a terminal), says
/// first that standard input is read, and which argument was ignored: at a terminal that is what
/// waits for typed lines.
LoopEnd run_filter(streams::StandardStreams& streams, const LoopOptions& options,
                   std::optional<std::string_view> ignored);

/// Checks each input of `names` in turn, in that order (standard input for "-"), as run_line_loop
/// checks with check_only, and with `list` each file that its list names (translator/file_list.h),
/// read when its turn comes, after the inputs named before it. With no input named at all, checks
/// standard input. Lines are counted in each input from 1, and the notices about a named file name
/// it (translator/notices.h). A name whose wildcards the platform expands
/// (Platform::expand_wildcards) stands for the files they match, in the order given; the names of
/// a list are taken as they are. A file that cannot be opened or read gets one notice, and
/// checking goes on with the next; so does a list. Ends with InputUnreadable when an input or the
/// list could not be opened or read, else NothingChecked, after its notice, when nothing was there
/// to check (no input named and a standard input that gave no byte, or a list that named no file
/// and no other input), else LinesRefused when a line was refused, else InputEnded; with
/// NoticeFailed at once when a notice could not be written.
LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options, std::optional<FileList> list = std::nullopt);

/// Says why the command line was refused (report_refused_argument) and ends with
/// ArgumentsRefused (NoticeFailed when that cannot be written).
LoopEnd refuse_argument(streams::ErrorWriter& err, const ArgumentRefusal& refusal);

/// Writes `pieces`, whole lines, to the output and flushes it. Done when all went out; otherwise
/// the way the run ends, as the line loop ends after a failed write: OutputClosed on a broken
/// pipe, WriteFailed once any other failure has been reported.
Result<Done, LoopEnd> write_to_output(streams::StandardStreams& streams,
                                      std::span<const std::string_view> pieces);

}  // namespace kestrilon::translator
