// kestrilon: reads JSON Lines on standard input and writes four action records for every event.
// It reads no configuration. Of its arguments only --help (-h, -?, and /? on Windows), --version
// (-V), --line-number (-n) and --check mean anything. The filter ignores every other argument,
// since callers pass arguments and rely on that; --check, which has no such callers to keep,
// reads its command line strictly and takes files to check.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "streams/process.h"
#include "support/exit_status.h"
#include "translator/runs.h"

#ifndef KESTRILON_VERSION
#error "KESTRILON_VERSION must be defined by the build"
#endif

namespace {

namespace translator = kestrilon::translator;

enum class Request { Run, Check, Help, Version, Refused };

struct Arguments {
  Request request = Request::Run;
  translator::LoopOptions options;
  /// Check: the inputs to check, in the order given ("-" is standard input).
  std::vector<std::string_view> inputs;
  /// Run: the first argument that meant nothing and was ignored.
  std::optional<std::string_view> ignored;
  /// Refused: the argument that the strict reading refused.
  std::string_view refused;
};

// The options, each with every word that names it.
enum class Option { Help, Version, LineNumber, Check };

std::optional<Option> option_named(std::string_view argument) {
  if (argument == "--help" || argument == "-h" || argument == "-?") return Option::Help;
#ifdef _WIN32
  // How a Windows user asks a console program for help.
  if (argument == "/?") return Option::Help;
#endif
  if (argument == "--version" || argument == "-V") return Option::Version;
  if (argument == "--line-number" || argument == "-n") return Option::LineNumber;
  if (argument == "--check") return Option::Check;
  return std::nullopt;
}

// What an option asks for, once it is known to be given: the first request for the help or the
// version decides, and the run then reads no input.
void take_option(Option option, Arguments& result) {
  const bool reads = result.request == Request::Run || result.request == Request::Check;
  switch (option) {
    case Option::Help:
      if (reads) result.request = Request::Help;
      break;
    case Option::Version:
      if (reads) result.request = Request::Version;
      break;
    case Option::LineNumber:
      result.options.number_lines = true;
      break;
    case Option::Check:
      result.options.check_only = true;
      break;
  }
}

// The filter's reading, kept as callers know it: the options may stand anywhere, only an
// argument that is exactly one of their words counts, and the others are ignored.
Arguments filter_arguments(std::span<const std::string_view> given) {
  Arguments result;
  for (const std::string_view argument : given) {
    const std::optional<Option> option = option_named(argument);
    if (option) {
      take_option(*option, result);
    } else if (!result.ignored) {
      result.ignored = argument;
    }
  }
  return result;
}

// The strict reading of a command line with --check: every argument that starts with "-" (but
// "-" itself, standard input) up to "--" must be an option, each given once, and the rest are
// the inputs. Grouped short options ("-nV") are refused rather than guessed at.
Arguments check_arguments(std::span<const std::string_view> given) {
  Arguments result;
  result.request = Request::Check;
  bool seen[4] = {false, false, false, false};
  bool options_ended = false;
  for (const std::string_view argument : given) {
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    const bool looks_like_option = argument.size() > 1 && argument[0] == '-';
    const std::optional<Option> option = options_ended ? std::nullopt : option_named(argument);
    if (!option && (options_ended || !looks_like_option)) {
      result.inputs.push_back(argument);
      continue;
    }
    if (!option || seen[static_cast<int>(*option)]) {
      Arguments refused;
      refused.request = Request::Refused;
      refused.refused = argument;
      return refused;
    }
    seen[static_cast<int>(*option)] = true;
    take_option(*option, result);
  }
  return result;
}

// --check before any "--" makes the reading strict; otherwise it is the filter's.
Arguments read_arguments(std::span<const std::string_view> given) {
  for (const std::string_view argument : given) {
    if (argument == "--") break;
    if (argument == "--check") return check_arguments(given);
  }
  return filter_arguments(given);
}

#ifdef _WIN32
#define KESTRILON_HELP_SLASH " (/? too)"
#else
#define KESTRILON_HELP_SLASH ""
#endif

// Where the manual and the documents are, as the package this build makes lays them out: the
// Windows ZIP and a tarball hold them beside the program; a Debian package, or an install under
// a prefix, in the documents folder that the build names as KESTRILON_HELP_DOCDIR.
#if defined(_WIN32)
constexpr std::string_view kWhereToRead =
    "README.txt beside kestrilon.exe says how to run it from cmd and PowerShell;\n"
    "docs\\protocol.md there is for those who write producers and consumers.\n";
#elif defined(KESTRILON_HELP_DOCDIR)
constexpr std::string_view kWhereToRead =
    "Manual: man kestrilon. README.md and docs/protocol.md (for producers and\n"
    "consumers) are in " KESTRILON_HELP_DOCDIR "/.\n";
#else
constexpr std::string_view kWhereToRead =
    "Manual: kestrilon.1 in the folder the tarball unpacked into, read with\n"
    "man ./kestrilon.1 there; README.md and docs/protocol.md (for producers and\n"
    "consumers) are beside it.\n";
#endif

constexpr std::string_view kUsage =
    "Usage: kestrilon [--line-number] < events.jsonl > actions.jsonl\n"
    "       kestrilon --check [--line-number] [--] [FILE...]\n"
    "       kestrilon --help | --version\n"
    "\n"
    "Reads JSON Lines on standard input. For every record\n"
    "{\"type\":\"event\",\"envelope\":...} it writes four action records on standard\n"
    "output, each on its own line and flushed at once: {\"key\":\"ctrl+s\"},\n"
    "{\"delay_ms\":50}, {\"text\":...} with the envelope's line breaks turned into\n"
    "spaces and a carriage return appended, and {\"commit\":true}. Other well-formed\n"
    "lines are passed over; a line that is not well-formed JSON gets one notice on\n"
    "standard error, and reading goes on until the input ends.\n"
    "\n"
    "  -n, --line-number  name the input line and the byte column in it in each\n"
    "                     notice (without it: line 1, the trimmed line's column)\n"
    "      --check        write no records; check each FILE in turn (standard input\n"
    "                     for - or no FILE), with a notice for each refused line,\n"
    "                     FILE:LINE:COLUMN: DESCRIPTION for a named FILE\n"
    "  -h, -?, --help     print this help and exit" KESTRILON_HELP_SLASH
    "\n"
    "  -V, --version      print the version and exit\n"
    "\n"
    "Without --check every other argument is ignored; with it, an unknown option\n"
    "is refused, and -- ends the options. No configuration is read.\n"
    "Exit status: 0 at the end of the input, 1 after a reported read or write\n"
    "failure, 101 when a notice cannot be written. With --check: 0 when every\n"
    "input was read and no line refused, 1 when a line was refused, 2 when an\n"
    "input could not be opened or read or the command line was wrong.\n";

constexpr std::string_view kVersion = "kestrilon " KESTRILON_VERSION "\n";

// Writes the text that --help or --version asks for; the status the run then ends with.
int print_text(kestrilon::streams::StandardStreams& process,
               std::span<const std::string_view> pieces) {
  const auto written = translator::write_to_output(process, pieces);
  return written ? kestrilon::kExitSuccess : translator::exit_status(written.error());
}

[[noreturn]] void run(std::span<const std::string_view> given) {
  namespace streams = kestrilon::streams;
  streams::StandardStreams& process = streams::process_streams();
  int status = kestrilon::kExitSuccess;
  const Arguments arguments = read_arguments(given);
  switch (arguments.request) {
    case Request::Run:
      status = translator::exit_status(
          translator::run_filter(process, arguments.options, arguments.ignored));
      break;
    case Request::Check:
      status = translator::exit_status(
          translator::check_inputs(process, arguments.inputs, arguments.options));
      break;
    case Request::Refused:
      status =
          translator::exit_status(translator::refuse_argument(process.error(), arguments.refused));
      break;
    case Request::Help: {
      const std::string_view pieces[] = {kUsage, "\n", kWhereToRead};
      status = print_text(process, pieces);
      break;
    }
    case Request::Version: {
      const std::string_view pieces[] = {kVersion};
      status = print_text(process, pieces);
      break;
    }
  }
  streams::end_process(process, status);
}

}  // namespace

#ifdef _WIN32
// The wide entry point: the arguments as the command line gives them, in UTF-16, so that a file
// name in any script reaches the platform whole.
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> texts =
      kestrilon::streams::utf8_arguments(std::span<wchar_t* const>(argv + 1, argv + argc));
  const std::vector<std::string_view> given(texts.begin(), texts.end());
  run(given);
}
#else
int main(int argc, char** argv) {
  const std::vector<std::string_view> given(argv + 1, argv + argc);
  run(given);
}
#endif
