// The command line: the options' table, its two readings, and the option lines of --help.
//
// Every option is one row of kOptions: its words, whether it takes a value, the readings where it
// means something, and its help. The filter's reading is lenient, as callers know it: an option
// counts only where an argument is exactly one of its words, anywhere before "--", and every other
// argument is ignored. --check's reading, chosen when "--check" stands before any "--", is strict:
// every argument before "--" that starts with "-" (but "-" itself, standard input) must be an
// option of that reading, each given once, and the rest are the inputs. In both, "--" ends the
// options: no word after it is one. Grouped short options ("-nV") are no option's word.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "translator/line_loop.h"
#include "translator/report_format.h"

namespace kestrilon::translator {

/// The options, one member per row of kOptions, in its order.
enum class Option { LineNumber, Check, FilesFrom, Format, Summary, Help, Version };

/// The readings of a command line where an option means something.
struct Readings {
  bool filter = false;  ///< The filter's lenient reading.
  bool check = false;   ///< --check's strict reading.
};

/// One option: how the command line names it and what --help says of it.
struct OptionRow {
  Option option;
  /// The long word, "--line-number"; with a value also "--line-number=VALUE".
  std::string_view long_word;
  /// The short words, shown before the long one in --help; empty ones are unused.
  std::array<std::string_view, 2> short_words{};
  /// A further word that names the option, which --help mentions after its help ("/?").
  std::string_view also{};
  /// The name of its value in --help ("FORMAT"); empty for an option that takes none. A value
  /// follows the long word after "=" or stands in the next argument.
  std::string_view value_name{};
  /// The values it takes, when they are a fixed few (completed by the shells); empty for any.
  std::span<const std::string_view> values{};
  Readings readings;
  /// What --help says of it, lines separated by "\n", each at most 58 columns.
  std::string_view help;

  /// Whether `word` is exactly one of its words.
  constexpr bool named_by(std::string_view word) const {
    return word == long_word || (!short_words[0].empty() && word == short_words[0]) ||
           (!short_words[1].empty() && word == short_words[1]) || (!also.empty() && word == also);
  }
  /// Whether it means something in the reading that `check` picks.
  constexpr bool means_something(bool check) const {
    return check ? readings.check : readings.filter;
  }
};

#ifdef _WIN32
// How a Windows user asks a console program for help.
inline constexpr std::string_view kHelpAlso = "/?";
#else
inline constexpr std::string_view kHelpAlso;
#endif

/// The options, in the order --help lists them; a new option is one row here and its effect in
/// read_arguments.
inline constexpr std::array<OptionRow, 7> kOptions = {{
    {.option = Option::LineNumber,
     .long_word = "--line-number",
     .short_words = {"-n"},
     .readings = {.filter = true, .check = true},
     .help = "name the input line and the byte column in it in each\n"
             "notice (without it: line 1, the trimmed line's column)"},
    {.option = Option::Check,
     .long_word = "--check",
     .readings = {.check = true},
     .help = "write no records; check each FILE in turn (standard input\n"
             "for - or no FILE), with a notice for each refused line\n"
             "and each line meant as an event that the filter passes\n"
             "over, FILE:LINE:COLUMN: DESCRIPTION for a named FILE"},
    {.option = Option::FilesFrom,
     .long_word = "--files-from",
     .value_name = "LIST",
     .readings = {.check = true},
     .help = "check the files that LIST (a file, or - for standard\n"
             "input) names, one per line, or separated by NUL when\n"
             "LIST holds one; in its place among the FILEs"},
    {.option = Option::Format,
     .long_word = "--format",
     .value_name = "FORMAT",
     .values = kReportFormatNames,
     .readings = {.check = true},
     .help = "write the findings as text (the notices on standard\n"
             "error, the default), json (JSON Lines) or github\n"
             "(workflow commands), those two on standard output"},
    {.option = Option::Summary,
     .long_word = "--summary",
     .readings = {.filter = true, .check = true},
     .help = "at the end, count the lines read, the events, the lines\n"
             "passed over and those refused, on standard error (with\n"
             "--check: each input's, then the total; with --format,\n"
             "as findings on standard output)"},
    {.option = Option::Help,
     .long_word = "--help",
     .short_words = {"-h", "-?"},
     .also = kHelpAlso,
     .readings = {.filter = true, .check = true},
     .help = "print this help and exit"},
    {.option = Option::Version,
     .long_word = "--version",
     .short_words = {"-V"},
     .readings = {.filter = true, .check = true},
     .help = "print the version and exit"},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < kOptions.size(); ++i) {
        if (static_cast<std::size_t>(kOptions[i].option) != i) return false;
      }
      return true;
    }(),
    "kOptions holds one row per Option, in the order of its members");

/// What the command line asks for.
enum class Request { Run, Check, Help, Version, Refused };

/// Why the strict reading refused an argument.
enum class Refusal {
  UnknownOption,  ///< It starts with "-" and is no option's word (grouped short options too).
  DoubledOption,  ///< It names an option given before, in the same word or another.
  MissingValue,   ///< It names an option that takes a value, and no argument follows.
  UnknownValue,   ///< Its value is none of those that its option takes.
};

/// An argument that the strict reading refused, and why.
struct ArgumentRefusal {
  Refusal reason = Refusal::UnknownOption;
  /// The argument refused; for UnknownValue, the value.
  std::string_view argument;
  /// UnknownValue: the option whose value it is.
  const OptionRow* row = nullptr;
};

/// One option as a reading found it: its row, the word that named it, and its value.
struct GivenOption {
  const OptionRow* row = nullptr;
  std::string_view word;
  std::string_view value;
  /// Strict: how many operands were given before it.
  std::size_t operands_before = 0;
};

/// A command line as one reading of it sees it, before its options take effect.
struct ReadCommandLine {
  /// The options, in the order given.
  std::vector<GivenOption> options;
  /// Strict: the inputs, in the order given ("-" is standard input).
  std::vector<std::string_view> operands;
  /// Lenient: the first argument that meant nothing and was ignored; "-", which names the
  /// standard input that the filter reads anyway, only when no other argument was ignored.
  std::optional<std::string_view> ignored;
  /// Strict: the first argument refused; the reading stops there.
  std::optional<ArgumentRefusal> refusal;
};

/// The filter's lenient reading of `given` with the options of `table`.
ReadCommandLine read_leniently(std::span<const std::string_view> given,
                               std::span<const OptionRow> table);

/// --check's strict reading of `given` with the options of `table`.
ReadCommandLine read_strictly(std::span<const std::string_view> given,
                              std::span<const OptionRow> table);

/// The list of files to check that --files-from names, and where among the inputs it stands.
struct FileList {
  /// The list's file as the command line names it; "-" is standard input.
  std::string_view name;
  /// How many of the inputs named stand before it: its files are checked after those.
  std::size_t position = 0;
};

/// What a command line asks for, once its options have taken effect.
struct Arguments {
  Request request = Request::Run;
  LoopOptions options;
  /// Check: the inputs to check, in the order given ("-" is standard input).
  std::vector<std::string_view> inputs;
  /// Check: the list of further files to check, when --files-from names one.
  std::optional<FileList> file_list;
  /// Run: the argument that the hint at a terminal names (ReadCommandLine::ignored).
  std::optional<std::string_view> ignored;
  /// Refused: the argument that the strict reading refused.
  ArgumentRefusal refusal;
};

/// Reads `given` (the arguments after the program's name) with kOptions: strictly when
/// "--check" stands before any "--", else leniently. The first of --help and --version decides,
/// and the run then reads no input; a strict reading decides only once nothing is refused.
Arguments read_arguments(std::span<const std::string_view> given);

/// The option lines of --help, one row of `table` after another: the words from column 3, the
/// help from column 22 (on a line of its own when the words reach it), each line ended by "\n".
std::string option_lines(std::span<const OptionRow> table = kOptions);

}  // namespace kestrilon::translator
