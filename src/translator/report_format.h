// The findings of --check and the forms --format gives them: the text form (the notices on the
// error stream, translator/notices.h), JSON Lines, and GitHub Actions' workflow commands.
//
// A finding is what a check found about one input: a line refused, a line passed over that was
// meant as an event, an input that could not be opened or read, or nothing to check at all. Every
// kind comes out in every format; each kind is one member of FindingKind with its name in
// kFindingKindNames, and each format one member of ReportFormat with its word in
// kReportFormatNames and its case in finding_line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrilon::translator {

/// The forms that --format names.
enum class ReportFormat {
  Text,    ///< The notices on standard error, as without --format.
  Json,    ///< One JSON object per finding on standard output (JSON Lines).
  Github,  ///< One GitHub Actions workflow command per finding on standard output.
};

/// The word --format takes for each format, in the order of its members.
inline constexpr std::array<std::string_view, 3> kReportFormatNames = {"text", "json", "github"};

/// The format that `name` names, if any.
constexpr std::optional<ReportFormat> format_named(std::string_view name) {
  for (std::size_t i = 0; i < kReportFormatNames.size(); ++i) {
    if (kReportFormatNames[i] == name) return static_cast<ReportFormat>(i);
  }
  return std::nullopt;
}

/// The kinds of finding. The counts of --summary come last, as findings of a kind of their own.
enum class FindingKind {
  Refused,         ///< A line that is not well-formed JSON, or not UTF-8.
  PassedOver,      ///< A well-formed line meant as an event that the filter passes over.
  Unreadable,      ///< An input (a file, standard input, a list of files) could not be read.
  NothingChecked,  ///< There was nothing to check.
  Summary,         ///< The counts of one input, or of all the inputs of the run (--summary).
};

/// The name of each kind in the JSON form, in the order of its members.
inline constexpr std::array<std::string_view, 5> kFindingKindNames = {
    "refused", "passed_over", "unreadable", "nothing_checked", "summary"};

/// What a finding of the kind Summary counts (translator/line_loop.h counts the lines).
struct SummaryCounts {
  std::uint64_t lines_read = 0;
  std::uint64_t events = 0;
  std::uint64_t passed_over = 0;
  std::uint64_t refused = 0;
  /// The lines with a finding of the kind PassedOver.
  std::uint64_t meant_as_events = 0;
  /// The inputs counted: 1 for one input's summary, all of the run's for the last one.
  std::uint64_t inputs = 0;
  /// Those of them that could not be opened or read to their end.
  std::uint64_t inputs_unreadable = 0;
};

/// One finding, as every format shows it.
struct Finding {
  FindingKind kind = FindingKind::Refused;
  /// The input's name as the command line or the list gave it; none for standard input.
  std::optional<std::string_view> input{};
  /// The line of the input, counted from 1; none for a finding about a whole input.
  std::optional<std::uint64_t> line{};
  /// The byte of the line, counted from 1 in the line as it was read; none when there is no byte
  /// to point at.
  std::optional<std::uint64_t> column{};
  /// PassedOver: the rule by which the line was meant as an event.
  std::string_view rule{};
  /// The words of the text form, without the program's prefix, the input's name and the position.
  std::string_view message{};
  /// Summary: the counts.
  SummaryCounts counts{};
  /// Summary: the run's own summary, the last finding (the total, or the only input's).
  bool covers_run = false;
};

/// The line that `format` (Json or Github) gives `finding`, its line feed included.
///
/// Json: {"kind":…,"input":…,"line":…,"column":…,"rule":…,"message":…} in that order, "rule" only
/// for PassedOver, null for what is not there, as docs/schema/check-finding.schema.json says; a
/// Summary has, before "message", "lines_read", "events", "passed_over", "refused",
/// "meant_as_events", "inputs" and "inputs_unreadable". A
/// name that is not UTF-8 shows each byte that is part of no well-formed sequence as U+FFFD, and
/// "input_base64" after "input" holds its bytes (RFC 4648 base64), so that the JSON is valid and
/// the file can still be found.
///
/// Github: "::error file=…,line=…,col=…::message", each property only when there is one; in the
/// message "%", CR and LF are written %25, %0D and %0A, and in the properties ":" and "," also
/// %3A and %2C. A name that is not UTF-8 shows U+FFFD as in the JSON form. Of the Summary findings
/// only the run's own has a line: "::notice title=kestrilon summary::" and its message, an
/// annotation of the run; the others give an empty one.
std::string finding_line(ReportFormat format, const Finding& finding);

}  // namespace kestrilon::translator
