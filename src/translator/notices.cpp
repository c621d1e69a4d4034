#include "translator/notices.h"

#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrilon::translator {
namespace {

using streams::StreamError;

constexpr std::string_view kProgramPrefix = "kestrilon: ";
// The words after kProgramPrefix that begin the notices about standard input and the output.
constexpr std::string_view kLineSkipped = "skipping unparseable line: ";
constexpr std::string_view kInputUnreadable = "error reading input: ";
constexpr std::string_view kWriteFailurePrefix = "kestrilon: error writing output: ";

bool is_c1(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool is_control(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  return byte < 0x20 || byte == 0x7F || is_c1(text, i);
}

// Appends the byte of `text` at `i` to `escaped`, as an escape if it starts a control character
// (moving `i` past a C1).
void append_escaped(std::string_view text, std::size_t& i, std::string& escaped) {
  constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(text[i]);
  if (is_c1(text, i)) {
    const auto low = static_cast<unsigned char>(text[++i]);
    escaped += "\\u00";
    escaped += kHex[low >> 4];
    escaped += kHex[low & 0xF];
  } else if (byte == '\n') {
    escaped += "\\n";
  } else if (byte == '\r') {
    escaped += "\\r";
  } else if (byte == '\t') {
    escaped += "\\t";
  } else if (byte < 0x20 || byte == 0x7F) {
    escaped += "\\x";
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xF];
  } else {
    escaped += text[i];
  }
}

// One notice: its prefix, its text in at most seven pieces, a line feed, put together so that it
// goes out in one write.
Result<Done, streams::FatalStop> print_notice(streams::ErrorWriter& err, std::string_view prefix,
                                              std::span<const std::string_view> text) {
  // Nine places are the prefix, up to seven text pieces and the line feed. The loop below does not
  // check this bound, so a caller that needs more pieces must enlarge the array.
  std::array<std::string_view, 9> pieces{prefix};
  std::size_t count = 1;
  for (const std::string_view piece : text) pieces[count++] = piece;
  pieces[count++] = "\n";
  // Only the filled places are passed on: a text of three pieces gives a count of 5.
  return streams::print_to_stderr(err, std::span<const std::string_view>(pieces).first(count));
}

// A notice whose text is a stream error's.
Result<Done, streams::FatalStop> report_stream_error(streams::ErrorWriter& err,
                                                     std::string_view prefix,
                                                     const StreamError& error) {
  // The string owns the bytes that the piece only views, so it has to live until print_notice
  // returns.
  const std::string text = streams::to_text(error, err.platform());
  const std::string_view pieces[] = {text};
  return print_notice(err, prefix, pieces);
}

// The decimal digits of a line or a column number.
class Decimal {
 public:
  explicit Decimal(std::uint64_t value)
      : size_(static_cast<std::size_t>(
            std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr -
            digits_.data())) {}
  std::string_view view() const { return {digits_.data(), size_}; }

 private:
  std::array<char, 20> digits_;
  std::size_t size_;
};

// The one rule of columns: they count bytes from 1, so that the byte `offset` bytes into the text
// that a column counts in stands at column offset + 1.
std::uint64_t column_number(std::size_t offset) {
  return std::uint64_t{offset} + 1;
}

Decimal column_of(std::size_t offset) {
  return Decimal(column_number(offset));
}

// The counts of a summary line in their order, each word singular for a count of 1, and, when
// checking, the lines meant as events and the inputs that could not be read.
std::string summary_words(const LineCounts& counts, std::optional<std::uint64_t> unreadable) {
  std::string words;
  std::string_view separator;
  const auto append_count = [&](std::uint64_t count, std::string_view one, std::string_view many) {
    words.append(separator).append(Decimal(count).view()).append(" ");
    words.append(count == 1 ? one : many);
    separator = ", ";
  };
  append_count(counts.lines_read, "line read", "lines read");
  append_count(counts.events, "event", "events");
  append_count(counts.passed_over(), "passed over", "passed over");
  append_count(counts.refused, "refused", "refused");
  if (unreadable) {
    append_count(counts.meant_as_events, "meant as an event", "meant as events");
    append_count(*unreadable, "input unreadable", "inputs unreadable");
  }
  return words;
}

// Where in a line of its input a notice points.
struct LinePlace {
  /// The line, counted from 1 over every line of the input read.
  std::uint64_t number;
  /// Where the fault shows: the byte at fault, counted from 0 in the line as it was read; none
  /// for a fault that has no byte.
  std::optional<std::size_t> offset;
  /// Where the text that the JSON reader was given begins in the line, for a fault that the reader
  /// found: an unnumbered notice names the place in that text, and names none for any other
  /// fault.
  std::optional<std::size_t> read_text_start;
};

// What one notice about an input says: the words that follow the program's name in the notices
// about standard input, the text of what went wrong, and the line it is about, if any.
struct InputFault {
  /// What it is as a finding.
  FindingKind kind;
  std::string_view words;
  std::string_view text;
  std::optional<LinePlace> line;
  /// PassedOver: the rule, as a finding names it.
  std::string_view rule = {};
};

// Writes the line of a finding in the other formats on the output, flushed; a line that cannot be
// written ends the run as the findings' failure does.
Result<Done, LoopEnd> write_finding_line(streams::ErrorWriter& err, streams::OutputWriter& output,
                                         std::string_view line) {
  if (line.empty()) return Done{};
  auto written = output.write_all(line);
  if (written) written = output.flush();
  if (written) return Done{};
  const LoopEnd end = end_after_write_failure(err, written.error());
  return Failure{end == LoopEnd::NoticeFailed ? end : LoopEnd::FindingsUnwritten};
}

// The one writer of the findings in the other formats: one line on the output, flushed, with the
// line of the input and the column in it as the numbered notices name them.
Result<Done, LoopEnd> write_finding(streams::ErrorWriter& err, const InputNotices& input,
                                    const InputFault& fault) {
  Finding finding{
      .kind = fault.kind, .input = input.name(), .rule = fault.rule, .message = fault.text};
  if (fault.line) {
    finding.line = fault.line->number;
    if (fault.line->offset) finding.column = column_number(*fault.line->offset);
  }
  return write_finding_line(err, *input.findings().output,
                            finding_line(input.findings().format, finding));
}

// The one writer of the notices about an input: each form is one case, and the only place that
// says where a notice of that form puts the line and the column.
Result<Done, streams::FatalStop> print_input_fault(streams::ErrorWriter& err,
                                                   const InputNotices& input,
                                                   const InputFault& fault) {
  switch (input.form()) {
    case InputNotices::Form::StandardInput: {
      // The trimmed text holds no line feed, so the place is on its line 1.
      if (fault.line && fault.line->offset && fault.line->read_text_start) {
        const Decimal column = column_of(*fault.line->offset - *fault.line->read_text_start);
        const std::string_view pieces[] = {fault.words, fault.text, " at line 1 column ",
                                           column.view()};
        return print_notice(err, kProgramPrefix, pieces);
      }
      const std::string_view pieces[] = {fault.words, fault.text};
      return print_notice(err, kProgramPrefix, pieces);
    }
    case InputNotices::Form::NumberedStandardInput: {
      if (!fault.line) {
        const std::string_view pieces[] = {fault.words, fault.text};
        return print_notice(err, kProgramPrefix, pieces);
      }
      const Decimal number(fault.line->number);
      if (!fault.line->offset) {
        const std::string_view pieces[] = {fault.words, fault.text, " at line ", number.view()};
        return print_notice(err, kProgramPrefix, pieces);
      }
      const Decimal column = column_of(*fault.line->offset);
      const std::string_view pieces[] = {fault.words,   fault.text, " at line ",
                                         number.view(), " column ", column.view()};
      return print_notice(err, kProgramPrefix, pieces);
    }
    case InputNotices::Form::FileLines: {
      if (!fault.line) {
        const std::string_view pieces[] = {input.shown_name(), ": ", fault.text};
        return print_notice(err, kProgramPrefix, pieces);
      }
      const Decimal number(fault.line->number);
      if (!fault.line->offset) {
        const std::string_view pieces[] = {":", number.view(), ": ", fault.text};
        return print_notice(err, input.shown_name(), pieces);
      }
      const Decimal column = column_of(*fault.line->offset);
      const std::string_view pieces[] = {":", number.view(), ":", column.view(), ": ", fault.text};
      return print_notice(err, input.shown_name(), pieces);
    }
  }
  return Done{};
}

// A notice about an input in the run's format: the text form's on the error stream, or a finding
// on the output.
Result<Done, LoopEnd> report_input_fault(streams::ErrorWriter& err, const InputNotices& input,
                                         const InputFault& fault) {
  if (input.findings().format != ReportFormat::Text) return write_finding(err, input, fault);
  if (!print_input_fault(err, input, fault)) return Failure{LoopEnd::NoticeFailed};
  return Done{};
}

}  // namespace

ShownText::ShownText(std::string_view text) : view_(text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_control(text, i)) continue;
    escaped_.assign(text.substr(0, i));
    for (; i < text.size(); ++i) append_escaped(text, i, escaped_);
    view_ = escaped_;
    return;
  }
}

Result<Done, LoopEnd> report_unparseable_line(streams::ErrorWriter& err, const InputNotices& input,
                                              const json::ParseError& error,
                                              std::uint64_t line_number, std::size_t trimmed_lead) {
  return report_input_fault(err, input,
                            {FindingKind::Refused, kLineSkipped, json::description(error.code),
                             LinePlace{line_number, trimmed_lead + error.offset, trimmed_lead}});
}

Result<Done, LoopEnd> report_missed_event(streams::ErrorWriter& err, const InputNotices& input,
                                          const MissedEvent& missed, std::uint64_t line_number,
                                          std::size_t trimmed_lead) {
  const MissedEventText text(missed);
  return report_input_fault(err, input,
                            {FindingKind::PassedOver,
                             {},
                             text.view(),
                             LinePlace{line_number, trimmed_lead + missed.offset, trimmed_lead},
                             rule_name(missed.kind)});
}

Result<Done, LoopEnd> report_line_not_text(streams::ErrorWriter& err, const InputNotices& input,
                                           const streams::LineReadFailure& failure,
                                           std::uint64_t line_number) {
  const std::string text = streams::to_text(failure.error, err.platform());
  return report_input_fault(err, input,
                            {FindingKind::Refused, kLineSkipped, text,
                             LinePlace{line_number, failure.ill_formed_offset, std::nullopt}});
}

Result<Done, LoopEnd> report_unreadable_input(streams::ErrorWriter& err, const InputNotices& input,
                                              const StreamError& error) {
  const std::string text = streams::to_text(error, err.platform());
  return report_input_fault(err, input,
                            {FindingKind::Unreadable, kInputUnreadable, text, std::nullopt});
}

LoopEnd end_after_read_failure(streams::ErrorWriter& err, const InputNotices& input,
                               const StreamError& error) {
  auto reported = report_unreadable_input(err, input, error);
  if (!reported) return reported.error();
  return LoopEnd::ReadFailed;
}

Result<Done, LoopEnd> report_nothing_checked(streams::ErrorWriter& err, const InputNotices& input,
                                             bool list) {
  std::string_view text =
      "nothing checked: no FILE named, and standard input gave no byte (to check it on purpose: "
      "kestrilon --check -)";
  if (list) {
    text = input.name() ? "nothing checked: the list names no file"
                        : "nothing checked: the list on standard input names no file";
  }
  return report_input_fault(err, input, {FindingKind::NothingChecked, {}, text, std::nullopt});
}

Result<Done, streams::FatalStop> report_ignored_argument(streams::ErrorWriter& err,
                                                         std::string_view argument) {
  // "-" is no file to redirect from: it names the standard input that the filter reads anyway.
  if (argument == "-") {
    const std::string_view pieces[] = {
        "reading standard input, as '-' asks (to filter a file: kestrilon < FILE)"};
    return print_notice(err, kProgramPrefix, pieces);
  }
  const ShownText shown(argument);
  const std::string_view pieces[] = {"reading standard input; ignoring '", shown.view(),
                                     "' (to filter a file: kestrilon < ", shown.view(), ")"};
  return print_notice(err, kProgramPrefix, pieces);
}

namespace {

// "kestrilon: unknown value '<value>' for <option> (it takes <a>, <b> or <c>)".
Result<Done, streams::FatalStop> report_unknown_value(streams::ErrorWriter& err,
                                                      const ArgumentRefusal& refusal) {
  const ShownText shown(refusal.argument);
  std::string values;
  const auto& taken = refusal.row->values;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i != 0) values += i + 1 == taken.size() ? " or " : ", ";
    values += taken[i];
  }
  const std::string_view pieces[] = {
      "unknown value '", shown.view(), "' for ", refusal.row->long_word,
      " (it takes ",     values,       ")"};
  return print_notice(err, kProgramPrefix, pieces);
}

}  // namespace

Result<Done, streams::FatalStop> report_refused_argument(streams::ErrorWriter& err,
                                                         const ArgumentRefusal& refusal) {
  std::string_view before = "option '";
  std::string_view after;
  switch (refusal.reason) {
    case Refusal::UnknownOption:
      before = "unknown option '";
      after = "'";
      break;
    case Refusal::DoubledOption:
      after = "' given twice";
      break;
    case Refusal::MissingValue:
      after = "' needs a value";
      break;
    case Refusal::UnknownValue:
      return report_unknown_value(err, refusal);
  }
  const ShownText shown(refusal.argument);
  const std::string_view pieces[] = {before, shown.view(), after, " (kestrilon --help lists them)"};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_summary(streams::ErrorWriter& err,
                                                const LineCounts& counts) {
  const std::string words = summary_words(counts, std::nullopt);
  const std::string_view pieces[] = {"summary: ", words};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, LoopEnd> report_check_summary(streams::ErrorWriter& err,
                                           const FindingsOutput& findings,
                                           const CheckSummary& summary) {
  const std::string words = summary_words(summary.lines, summary.inputs_unreadable);
  if (findings.format != ReportFormat::Text) {
    const LineCounts& lines = summary.lines;
    const Finding finding{.kind = FindingKind::Summary,
                          .input = summary.total ? std::nullopt : summary.file_name,
                          .message = words,
                          .counts = {.lines_read = lines.lines_read,
                                     .events = lines.events,
                                     .passed_over = lines.passed_over(),
                                     .refused = lines.refused,
                                     .meant_as_events = lines.meant_as_events,
                                     .inputs = summary.inputs,
                                     .inputs_unreadable = summary.inputs_unreadable},
                          .covers_run = summary.covers_run};
    return write_finding_line(err, *findings.output, finding_line(findings.format, finding));
  }
  Result<Done, streams::FatalStop> printed = Done{};
  if (summary.total && summary.inputs != 0) {
    const Decimal inputs(summary.inputs);
    const std::string_view pieces[] = {"summary of all ", inputs.view(), " inputs: ", words};
    printed = print_notice(err, kProgramPrefix, pieces);
  } else if (summary.total) {
    const std::string_view pieces[] = {"summary of no input: ", words};
    printed = print_notice(err, kProgramPrefix, pieces);
  } else if (summary.file_name) {
    const ShownText shown(*summary.file_name);
    const std::string_view pieces[] = {"summary of ", shown.view(), ": ", words};
    printed = print_notice(err, kProgramPrefix, pieces);
  } else {
    const std::string_view pieces[] = {"summary of standard input: ", words};
    printed = print_notice(err, kProgramPrefix, pieces);
  }
  if (!printed) return Failure{LoopEnd::NoticeFailed};
  return Done{};
}

LoopEnd end_after_write_failure(streams::ErrorWriter& err, const StreamError& error) {
  // Tested before anything is printed, so a reader that stops early causes no notice, and
  // exit_status maps this ending to success.
  if (error.kind() == streams::StreamErrorKind::BrokenPipe) return LoopEnd::OutputClosed;
  if (!report_stream_error(err, kWriteFailurePrefix, error)) return LoopEnd::NoticeFailed;
  return LoopEnd::WriteFailed;
}

}  // namespace kestrilon::translator
