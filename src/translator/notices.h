// The notices on the error stream: their words, and where in the input each one points.
//
// Every notice is one line: a prefix, the text of what went wrong, where it was met if that is
// named, and a line feed, written in one piece. The text of a refused line is the description of
// the reader's failure; a line that is not text, and a read or write failure, get the stream
// error's text. A failure in a line is met at a byte, counted from 0 in the text that was read (the
// line's trimmed text for the JSON reader, the line itself for a line that is not UTF-8), and a
// notice names it by its column, counted in bytes from 1.
//
// How the notices about an input's lines name them is settled once for each input (InputNotices):
// those about standard input's lines name the place in the text the JSON reader read, always on
// its line 1, as the line holds no line feed; with numbered lines (--line-number, --check) they
// name that line of the input instead, counted from 1 over every line read, and the byte column in
// it as it was read. The notices about a named file that --check reads take the form that
// compilers and linters give theirs, which editors and CI annotators read: "FILE:LINE:COLUMN:
// DESCRIPTION", the file named as the command line gave it, its control characters shown escaped,
// and its lines counted from 1; a file that cannot be opened or read gets "kestrilon: FILE: " and
// the error's text.
//
// A notice about an input is also a finding of --check (translator/report_format.h): with
// --format=json or github its input's notices go to the output instead, one line per finding in
// that format, with the same words, line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/parse_error.h"
#include "streams/input_reader.h"
#include "streams/output_writer.h"
#include "streams/stream_error.h"
#include "support/result.h"
#include "translator/command_line.h"
#include "translator/line_loop.h"
#include "translator/loop_end.h"
#include "translator/missed_events.h"
#include "translator/report_format.h"

namespace kestrilon::translator {

/// A name or an argument as a notice shows it: a control character (C0, DEL, or C1 in its UTF-8
/// form) would break the notice's one line or reach a terminal as a control sequence, so each is
/// written as an escape: \n, \r and \t, \xHH for the other single bytes, \u0080 to \u009f for C1.
/// Every other byte, a backslash or one that is not UTF-8 included, is shown as it is, so that a
/// Windows path and any file name without control characters appear as they were given.
class ShownText {
 public:
  explicit ShownText(std::string_view text);
  ShownText(const ShownText&) = delete;
  ShownText& operator=(const ShownText&) = delete;
  std::string_view view() const { return view_; }

 private:
  std::string escaped_;  // the text with its control characters escaped, when it has any
  std::string_view view_;
};

/// Where the findings about an input go when they are not the text form's notices: the format, and
/// the output they are written to.
struct FindingsOutput {
  ReportFormat format = ReportFormat::Text;
  streams::OutputWriter* output = nullptr;
};

/// The findings output of a run with `options`.
inline FindingsOutput findings_output(streams::StandardStreams& streams,
                                      const LoopOptions& options) {
  return {options.format, &streams.output()};
}

/// How the notices about the lines of one input name them: made once for each input that a run
/// reads, and handed to every notice about it.
class InputNotices {
 public:
  /// The forms of the notices about an input's lines.
  enum class Form {
    StandardInput,          ///< "kestrilon: …: <text> at line 1 column <c>", in the trimmed text
    NumberedStandardInput,  ///< "kestrilon: …: <text> at line <n> column <c>", in the input line
    FileLines,              ///< "<file>:<n>:<c>: <text>"
  };

  /// Standard input's, its lines numbered or not; its findings go to `findings`.
  static InputNotices standard_input(bool numbered, FindingsOutput findings = {}) {
    return InputNotices(numbered ? Form::NumberedStandardInput : Form::StandardInput, {}, findings);
  }
  /// Those of the file named `file_name`, which --check reads; its findings go to `findings`.
  static InputNotices file(std::string_view file_name, FindingsOutput findings = {}) {
    return InputNotices(Form::FileLines, file_name, findings);
  }
  InputNotices(const InputNotices&) = delete;
  InputNotices& operator=(const InputNotices&) = delete;

  Form form() const { return form_; }
  /// The file's name as notices show it (ShownText); empty for standard input.
  std::string_view shown_name() const { return shown_name_.view(); }
  /// The file's name as it was given; none for standard input.
  std::optional<std::string_view> name() const {
    return form_ == Form::FileLines ? std::optional(name_) : std::nullopt;
  }
  const FindingsOutput& findings() const { return findings_; }

 private:
  InputNotices(Form form, std::string_view file_name, FindingsOutput findings)
      : form_(form), name_(file_name), shown_name_(file_name), findings_(findings) {}

  Form form_;
  std::string_view name_;
  ShownText shown_name_;
  FindingsOutput findings_;
};

// A notice is the exception on the road of a line: each function here is marked cold, so that the
// line loop that calls them is laid out, and its registers given out, for the lines that pass.
//
// The notices about an input that are findings end, when they cannot be written, with the way the
// run ends: NoticeFailed after the fatal report for the error stream; for the output,
// FindingsUnwritten, quietly when its reader went away and after "kestrilon: error writing
// output: " and the error's text otherwise (NoticeFailed when that cannot be written).

/// Writes the notice of a line of `input` that the JSON reader refused with `error`, found in the
/// line's trimmed text, which begins `trimmed_lead` bytes into line `line_number`: after
/// "kestrilon: skipping unparseable line: ", or in the file's form, the error's description and
/// where it shows.
[[gnu::cold]] Result<Done, LoopEnd> report_unparseable_line(streams::ErrorWriter& err,
                                                            const InputNotices& input,
                                                            const json::ParseError& error,
                                                            std::uint64_t line_number,
                                                            std::size_t trimmed_lead);

/// Writes the notice of line `line_number` of `input` that --check finds meant as an event, but
/// that the filter passes over or other readers may take otherwise, a finding of the kind
/// PassedOver named by the rule of its kind: the words of `missed` (MissedEventText), with no
/// other words before them, and where they point, found in the line's trimmed text, which begins
/// `trimmed_lead` bytes into the line.
[[gnu::cold]] Result<Done, LoopEnd> report_missed_event(streams::ErrorWriter& err,
                                                        const InputNotices& input,
                                                        const MissedEvent& missed,
                                                        std::uint64_t line_number,
                                                        std::size_t trimmed_lead);

/// Writes the notice of line `line_number` of `input` that is not text, which is skipped like any
/// unparseable line: the same prefix, the stream error's text, and where it shows. A line that is
/// not UTF-8 shows at its first ill-formed byte; a console line read as UTF-16 has no byte
/// column. Standard input's lines name the place only when they are numbered.
[[gnu::cold]] Result<Done, LoopEnd> report_line_not_text(streams::ErrorWriter& err,
                                                         const InputNotices& input,
                                                         const streams::LineReadFailure& failure,
                                                         std::uint64_t line_number);

/// Writes the notice of an input that could not be opened or read: "kestrilon: error reading
/// input: " and the error's text for standard input, "kestrilon: <file>: " and the error's text
/// for a file.
[[gnu::cold]] Result<Done, LoopEnd> report_unreadable_input(streams::ErrorWriter& err,
                                                            const InputNotices& input,
                                                            const streams::StreamError& error);

/// How a run ends once reading `input` failed: ReadFailed after report_unreadable_input's notice;
/// the way its failure ends the run when that notice cannot be written.
[[gnu::cold]] LoopEnd end_after_read_failure(streams::ErrorWriter& err, const InputNotices& input,
                                             const streams::StreamError& error);

/// Writes why --check checked nothing, about `input`: for a list of files that named none (`list`),
/// "kestrilon: <list>: nothing checked: the list names no file", or for standard input
/// "kestrilon: nothing checked: the list on standard input names no file"; else, for no FILE named
/// and a standard input that gave no byte, "kestrilon: nothing checked: no FILE named, and
/// standard input gave no byte (to check it on purpose: kestrilon --check -)".
[[gnu::cold]] Result<Done, LoopEnd> report_nothing_checked(streams::ErrorWriter& err,
                                                           const InputNotices& input, bool list);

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
/// them)", or for a value the option does not take "kestrilon: unknown value '<value>' for
/// <option> (it takes <a>, <b> or <c>)".
[[gnu::cold]] Result<Done, streams::FatalStop> report_refused_argument(
    streams::ErrorWriter& err, const ArgumentRefusal& refusal);

/// Writes the summary line of the filter's run (--summary), the counts in this order, each word
/// singular for a count of 1: "kestrilon: summary: <n> lines read, <n> events, <n> passed over,
/// <n> refused". The counts are those of the lines read before the run ended.
[[gnu::cold]] Result<Done, streams::FatalStop> report_summary(streams::ErrorWriter& err,
                                                              const LineCounts& counts);

/// One summary line of --check: the counts of one input, or the total of the run's inputs.
struct CheckSummary {
  /// A total of `inputs` inputs (none, or several), rather than one input's counts.
  bool total = false;
  /// One input's: the file's name as it was given; none for standard input.
  std::optional<std::string_view> file_name{};
  LineCounts lines{};
  /// The inputs counted: 1 for one input.
  std::uint64_t inputs = 1;
  /// Those of them that could not be opened or read to their end.
  std::uint64_t inputs_unreadable = 0;
  /// The last summary line, which counts the whole run: the total, or the only input's.
  bool covers_run = false;
};

/// Writes a summary line of --check in the run's format. The text form, on the error stream:
/// "kestrilon: summary of <file>: " (the name as ShownText shows it), "kestrilon: summary of
/// standard input: ", "kestrilon: summary of all <inputs> inputs: " or "kestrilon: summary of no
/// input: ", then the counts as in the filter's, ", <n> meant as events" (the lines with a notice
/// of a line meant as an event) and ", <n> inputs unreadable". The others, on the
/// output: a finding of the kind Summary whose message is the counts' words
/// (translator/report_format.h).
[[gnu::cold]] Result<Done, LoopEnd> report_check_summary(streams::ErrorWriter& err,
                                                         const FindingsOutput& findings,
                                                         const CheckSummary& summary);

/// How a run ends once writing the output failed: OutputClosed, quietly, when the reader went
/// away; WriteFailed after "kestrilon: error writing output: " and the error's text otherwise;
/// NoticeFailed when that notice cannot be written.
[[gnu::cold]] LoopEnd end_after_write_failure(streams::ErrorWriter& err,
                                              const streams::StreamError& error);

}  // namespace kestrilon::translator
