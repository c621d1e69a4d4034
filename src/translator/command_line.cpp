#include "translator/command_line.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrilon::translator {
namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kStandardInput = "-";

// The option that `argument` names in a reading, and its value if it takes one: an exact word, or
// for an option with a value its long word, "=" and the value. `next` is the argument after it,
// which a value option given by its word alone takes as its value; `takes_next` says so.
struct Match {
  const OptionRow* row = nullptr;
  std::optional<std::string_view> value;
  bool takes_next = false;
};

Match match_option(std::string_view argument, std::optional<std::string_view> next,
                   std::span<const OptionRow> table, bool check) {
  for (const OptionRow& row : table) {
    if (!row.means_something(check)) continue;
    if (row.named_by(argument)) {
      if (row.value_name.empty()) return {&row, std::string_view{}, false};
      if (next) return {&row, *next, true};
      return {&row, std::nullopt, false};
    }
    if (!row.value_name.empty() && argument.size() > row.long_word.size() &&
        argument.starts_with(row.long_word) && argument[row.long_word.size()] == '=') {
      return {&row, argument.substr(row.long_word.size() + 1), false};
    }
  }
  return {};
}

std::optional<std::string_view> argument_after(std::span<const std::string_view> given,
                                               std::size_t i) {
  if (i + 1 < given.size()) return given[i + 1];
  return std::nullopt;
}

// The effect of one option: the first request for the help or the version decides, and the run
// then reads no input.
void take_option(const GivenOption& given, Arguments& result) {
  const bool reads = result.request == Request::Run || result.request == Request::Check;
  switch (given.row->option) {
    case Option::LineNumber:
      result.options.number_lines = true;
      break;
    case Option::Check:
      result.options.check_only = true;
      break;
    case Option::FilesFrom:
      result.file_list = FileList{.name = given.value, .position = given.operands_before};
      break;
    case Option::Format:
      // The strict reading took only a value the option takes.
      result.options.format = format_named(given.value).value_or(ReportFormat::Text);
      break;
    case Option::Summary:
      result.options.summary = true;
      break;
    case Option::Help:
      if (reads) result.request = Request::Help;
      break;
    case Option::Version:
      if (reads) result.request = Request::Version;
      break;
  }
}

// Whether "--check" stands before any "--", which makes the reading strict.
bool asks_for_check(std::span<const std::string_view> given) {
  const OptionRow& check = kOptions[static_cast<std::size_t>(Option::Check)];
  for (const std::string_view argument : given) {
    if (argument == kEndOfOptions) return false;
    if (check.named_by(argument)) return true;
  }
  return false;
}

}  // namespace

ReadCommandLine read_leniently(std::span<const std::string_view> given,
                               std::span<const OptionRow> table) {
  ReadCommandLine result;
  bool options_ended = false;
  bool standard_input_named = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string_view argument = given[i];
    if (!options_ended) {
      if (argument == kEndOfOptions) {
        options_ended = true;
        continue;
      }
      const Match match = match_option(argument, argument_after(given, i), table, false);
      // A value option at the end, with no value, counts for nothing, as any other argument.
      if (match.row && match.value) {
        result.options.push_back({match.row, argument, *match.value});
        if (match.takes_next) ++i;
        continue;
      }
    }
    if (argument == kStandardInput) {
      standard_input_named = true;
    } else if (!result.ignored) {
      result.ignored = argument;
    }
  }
  if (!result.ignored && standard_input_named) result.ignored = kStandardInput;
  return result;
}

ReadCommandLine read_strictly(std::span<const std::string_view> given,
                              std::span<const OptionRow> table) {
  ReadCommandLine result;
  std::vector<bool> seen(table.size(), false);
  bool options_ended = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string_view argument = given[i];
    if (options_ended) {
      result.operands.push_back(argument);
      continue;
    }
    if (argument == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    const Match match = match_option(argument, argument_after(given, i), table, true);
    if (!match.row) {
      if (argument.size() > 1 && argument[0] == '-') {
        result.refusal = ArgumentRefusal{Refusal::UnknownOption, argument};
        return result;
      }
      result.operands.push_back(argument);
      continue;
    }
    const auto index = static_cast<std::size_t>(match.row - table.data());
    if (seen[index]) {
      result.refusal = ArgumentRefusal{Refusal::DoubledOption, argument};
      return result;
    }
    if (!match.value) {
      result.refusal = ArgumentRefusal{Refusal::MissingValue, argument};
      return result;
    }
    const auto& values = match.row->values;
    if (!values.empty() && std::find(values.begin(), values.end(), *match.value) == values.end()) {
      result.refusal = ArgumentRefusal{Refusal::UnknownValue, *match.value, match.row};
      return result;
    }
    seen[index] = true;
    result.options.push_back({match.row, argument, *match.value, result.operands.size()});
    if (match.takes_next) ++i;
  }
  return result;
}

Arguments read_arguments(std::span<const std::string_view> given) {
  Arguments result;
  if (asks_for_check(given)) {
    ReadCommandLine read = read_strictly(given, kOptions);
    if (read.refusal) {
      result.request = Request::Refused;
      result.refusal = *read.refusal;
      return result;
    }
    result.request = Request::Check;
    for (const GivenOption& option : read.options) take_option(option, result);
    result.inputs = std::move(read.operands);
    return result;
  }
  const ReadCommandLine read = read_leniently(given, kOptions);
  for (const GivenOption& option : read.options) take_option(option, result);
  result.ignored = read.ignored;
  return result;
}

std::string option_lines(std::span<const OptionRow> table) {
  constexpr std::size_t kHelpColumn = 21;
  std::string lines;
  for (const OptionRow& row : table) {
    const std::size_t start = lines.size();
    lines += "  ";
    bool any_short = false;
    for (const std::string_view word : row.short_words) {
      if (word.empty()) continue;
      lines.append(word).append(", ");
      any_short = true;
    }
    // Long words line up under each other, after the place of one short word.
    if (!any_short) lines += "    ";
    lines += row.long_word;
    if (!row.value_name.empty()) lines.append("=").append(row.value_name);
    if (lines.size() - start + 2 > kHelpColumn) {
      lines += '\n';
      lines.append(kHelpColumn, ' ');
    } else {
      lines.append(kHelpColumn - (lines.size() - start), ' ');
    }
    std::string_view help = row.help;
    for (std::size_t feed; (feed = help.find('\n')) != std::string_view::npos;) {
      lines.append(help.substr(0, feed)).append("\n").append(kHelpColumn, ' ');
      help.remove_prefix(feed + 1);
    }
    lines += help;
    if (!row.also.empty()) lines.append(" (").append(row.also).append(" too)");
    lines += '\n';
  }
  return lines;
}

}  // namespace kestrilon::translator
