#include "translator/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrilon::translator {
namespace {

using Words = std::vector<std::string_view>;

std::string shown(const Words& given) {
  std::string text = "kestrilon";
  for (const std::string_view word : given) text.append(" '").append(word).append("'");
  return text;
}

// Both readings of real command lines, as the program takes them: what is asked for, the options
// that took effect, and the inputs, the argument the hint names, or the refusal.
TEST(CommandLine, BothReadings) {
  struct Row {
    Words given;
    Request request;
    bool number_lines = false;
    bool summary = false;
    Words inputs{};
    std::optional<std::string_view> ignored{};
    ArgumentRefusal refusal{};
    std::optional<FileList> file_list{};
  };
  const Row rows[] = {
      // The filter's reading: only an exact word counts, wherever it stands before "--".
      {.given = {}, .request = Request::Run},
      {.given = {"-n"}, .request = Request::Run, .number_lines = true},
      {.given = {"a.jsonl", "--line-number", "-x"},
       .request = Request::Run,
       .number_lines = true,
       .ignored = "a.jsonl"},
      {.given = {"-nV", "--help=1", "--check=yes", "-N"},
       .request = Request::Run,
       .ignored = "-nV"},
      {.given = {"-n", "-n"}, .request = Request::Run, .number_lines = true},
      {.given = {"x", "--version", "-h"}, .request = Request::Version, .ignored = "x"},
      {.given = {"-?", "--version"}, .request = Request::Help},
      // "--" ends the options and is itself never ignored; after it no word is an option.
      {.given = {"--"}, .request = Request::Run},
      {.given = {"--", "--check", "bad.jsonl"}, .request = Request::Run, .ignored = "--check"},
      {.given = {"--", "--help", "-n"}, .request = Request::Run, .ignored = "--help"},
      {.given = {"-n", "--", "a"}, .request = Request::Run, .number_lines = true, .ignored = "a"},
      {.given = {"--", "--"}, .request = Request::Run, .ignored = "--"},
      // "-" names standard input: named by the hint only when nothing else was ignored.
      {.given = {"-"}, .request = Request::Run, .ignored = "-"},
      {.given = {"-", "a.jsonl"}, .request = Request::Run, .ignored = "a.jsonl"},
      {.given = {"--", "-"}, .request = Request::Run, .ignored = "-"},
      // --summary means the same in both readings.
      {.given = {"--summary", "-n"},
       .request = Request::Run,
       .number_lines = true,
       .summary = true},
      {.given = {"--summary=yes", "--", "--summary"},
       .request = Request::Run,
       .ignored = "--summary=yes"},
      // --check's reading: strict up to "--", the rest inputs.
      {.given = {"--check"}, .request = Request::Check},
      {.given = {"a", "--check", "-", "b", "-n"},
       .request = Request::Check,
       .number_lines = true,
       .inputs = {"a", "-", "b"}},
      {.given = {"--check", "--", "-n", "--", "--check"},
       .request = Request::Check,
       .inputs = {"-n", "--", "--check"}},
      {.given = {"--check", "a", "--help", "b"}, .request = Request::Help, .inputs = {"a", "b"}},
      {.given = {"a", "--summary", "--check"},
       .request = Request::Check,
       .summary = true,
       .inputs = {"a"}},
      {.given = {"--check", "--summary", "--summary"},
       .request = Request::Refused,
       .refusal = {Refusal::DoubledOption, "--summary"}},
      // The list of --files-from, in its place among the inputs.
      {.given = {"--check", "a", "--files-from=l", "b"},
       .request = Request::Check,
       .inputs = {"a", "b"},
       .file_list = FileList{.name = "l", .position = 1}},
      {.given = {"--files-from", "-", "--check", "a"},
       .request = Request::Check,
       .inputs = {"a"},
       .file_list = FileList{.name = "-", .position = 0}},
      {.given = {"--check", "a", "b", "--files-from", "--", "c"},
       .request = Request::Check,
       .inputs = {"a", "b", "c"},
       .file_list = FileList{.name = "--", .position = 2}},
      {.given = {"--check", "--files-from"},
       .request = Request::Refused,
       .refusal = {Refusal::MissingValue, "--files-from"}},
      // Without --check it is ignored, its value too.
      {.given = {"--files-from=l", "-n"},
       .request = Request::Run,
       .number_lines = true,
       .ignored = "--files-from=l"},
      {.given = {"--check", "--chek"},
       .request = Request::Refused,
       .refusal = {Refusal::UnknownOption, "--chek"}},
      {.given = {"--chek", "--check", "a"},
       .request = Request::Refused,
       .refusal = {Refusal::UnknownOption, "--chek"}},
      {.given = {"--check", "-nV"},
       .request = Request::Refused,
       .refusal = {Refusal::UnknownOption, "-nV"}},
      {.given = {"--check", "--check=yes"},
       .request = Request::Refused,
       .refusal = {Refusal::UnknownOption, "--check=yes"}},
      {.given = {"--check", "--help", "--bogus"},
       .request = Request::Refused,
       .refusal = {Refusal::UnknownOption, "--bogus"}},
      // A doubled option is named as doubled, in the word given second.
      {.given = {"--check", "-n", "-n"},
       .request = Request::Refused,
       .refusal = {Refusal::DoubledOption, "-n"}},
      {.given = {"-n", "--check", "--line-number"},
       .request = Request::Refused,
       .refusal = {Refusal::DoubledOption, "--line-number"}},
      {.given = {"--check", "a", "--check"},
       .request = Request::Refused,
       .refusal = {Refusal::DoubledOption, "--check"}},
      {.given = {"--check", "-h", "-?"},
       .request = Request::Refused,
       .refusal = {Refusal::DoubledOption, "-?"}},
      // The first refusal counts.
      {.given = {"--check", "-x", "-n", "-n"},
       .request = Request::Refused,
       .refusal = {Refusal::UnknownOption, "-x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.given));
    const Arguments read = read_arguments(row.given);
    EXPECT_EQ(read.request, row.request);
    if (row.request == Request::Refused) {
      EXPECT_EQ(read.refusal.reason, row.refusal.reason);
      EXPECT_EQ(read.refusal.argument, row.refusal.argument);
      continue;
    }
    EXPECT_EQ(read.options.number_lines, row.number_lines);
    EXPECT_EQ(read.options.summary, row.summary);
    if (row.request == Request::Run || row.request == Request::Check) {
      EXPECT_EQ(read.options.check_only, row.request == Request::Check);
    }
    EXPECT_EQ(read.inputs, row.inputs);
    EXPECT_EQ(read.ignored, row.ignored);
    EXPECT_EQ(read.file_list.has_value(), row.file_list.has_value());
    if (read.file_list && row.file_list) {
      EXPECT_EQ(read.file_list->name, row.file_list->name);
      EXPECT_EQ(read.file_list->position, row.file_list->position);
    }
  }
}

// A table with options that take values, as the readings take any table: "--name=VALUE" and
// "--name VALUE"; an option that means nothing in a reading is no option there.
constexpr std::array<OptionRow, 3> kValueOptions = {{
    {.option = Option::Check, .long_word = "--check", .readings = {.check = true}, .help = "check"},
    {.option = Option::LineNumber,
     .long_word = "--format",
     .value_name = "FORMAT",
     .readings = {.check = true},
     .help = "how notices are written"},
    {.option = Option::Help,
     .long_word = "--summary",
     .short_words = {"-s"},
     .readings = {.filter = true, .check = true},
     .help = "say at the end what was read"},
}};

struct Given {
  std::string_view word;
  std::string_view value;
};

TEST(CommandLine, OptionsWithValues) {
  struct Row {
    bool strict;
    Words given;
    std::vector<Given> options;
    Words operands{};
    std::optional<std::string_view> ignored{};
    std::optional<Refusal> refusal{};
  };
  const Row rows[] = {
      {.strict = true,
       .given = {"--check", "--format=json", "a"},
       .options = {{"--check", ""}, {"--format=json", "json"}},
       .operands = {"a"}},
      {.strict = true,
       .given = {"--check", "--format", "github", "a"},
       .options = {{"--check", ""}, {"--format", "github"}},
       .operands = {"a"}},
      // The argument after the word is its value, whatever it looks like.
      {.strict = true,
       .given = {"--check", "--format", "--", "a"},
       .options = {{"--check", ""}, {"--format", "--"}},
       .operands = {"a"}},
      {.strict = true, .given = {"--format="}, .options = {{"--format=", ""}}},
      {.strict = true,
       .given = {"--check", "--format"},
       .options = {{"--check", ""}},
       .refusal = Refusal::MissingValue},
      {.strict = true,
       .given = {"--format=text", "--format=json"},
       .options = {{"--format=text", "text"}},
       .refusal = Refusal::DoubledOption},
      {.strict = true,
       .given = {"--formats=json"},
       .options = {},
       .refusal = Refusal::UnknownOption},
      {.strict = true,
       .given = {"-s", "--", "--format=json"},
       .options = {{"-s", ""}},
       .operands = {"--format=json"}},
      // The lenient reading: a check-only option is an argument like any other.
      {.strict = false,
       .given = {"--format=json", "--summary"},
       .options = {{"--summary", ""}},
       .ignored = "--format=json"},
      {.strict = false, .given = {"-s", "-s"}, .options = {{"-s", ""}, {"-s", ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.given));
    const ReadCommandLine read = row.strict ? read_strictly(row.given, kValueOptions)
                                            : read_leniently(row.given, kValueOptions);
    ASSERT_EQ(read.options.size(), row.options.size());
    for (std::size_t i = 0; i < row.options.size(); ++i) {
      EXPECT_EQ(read.options[i].word, row.options[i].word);
      EXPECT_EQ(read.options[i].value, row.options[i].value);
    }
    EXPECT_EQ(read.operands, row.operands);
    EXPECT_EQ(read.ignored, row.ignored);
    ASSERT_EQ(read.refusal.has_value(), row.refusal.has_value());
    if (row.refusal) {
      EXPECT_EQ(read.refusal->reason, *row.refusal);
    }
  }
}

// The option lines of --help: the help in column 22 and its later lines under it; words too wide
// for that column put the help on the next line.
TEST(CommandLine, OptionLinesOfTheHelp) {
  EXPECT_EQ(option_lines(kValueOptions),
            "      --check        check\n"
            "      --format=FORMAT\n"
            "                     how notices are written\n"
            "  -s, --summary      say at the end what was read\n");
  const std::string lines = option_lines();
  EXPECT_TRUE(lines.starts_with(
      "  -n, --line-number  name the input line and the byte column in it in each\n"
      "                     notice (without it: line 1, the trimmed line's column)\n"
      "      --check        write no records;"))
      << lines;
  EXPECT_NE(lines.find("\n  -h, -?, --help     print this help and exit"), std::string::npos)
      << lines;
  // Each fits a terminal of 80 columns with the cursor's column to spare.
  std::size_t start = 0;
  for (std::size_t feed; (feed = lines.find('\n', start)) != std::string::npos; start = feed + 1) {
    EXPECT_LE(feed - start, 79u) << lines.substr(start, feed - start);
  }
}

}  // namespace
}  // namespace kestrilon::translator
