// kestrilon: reads JSON Lines on standard input and writes four action records for every event.
// It reads no configuration. Of its arguments only the options of translator/command_line.h mean
// anything. The filter ignores every other argument, since callers pass arguments and rely on
// that; --check, which has no such callers to keep, reads its command line strictly and takes
// files to check.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "streams/process.h"
#include "support/exit_status.h"
#include "translator/command_line.h"
#include "translator/runs.h"

#ifndef KESTRILON_VERSION
#error "KESTRILON_VERSION must be defined by the build"
#endif

namespace {

namespace translator = kestrilon::translator;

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

// The help before the option lines, which come from the options' table (translator/command_line.h),
// and after them.
constexpr std::string_view kUsage =
    "Usage: kestrilon [--line-number] [--summary] < events.jsonl > actions.jsonl\n"
    "       kestrilon --check [OPTION...] [--] [FILE...]\n"
    "       kestrilon --help | --version\n"
    "\n"
    "Reads JSON Lines on standard input. For every record\n"
    "{\"type\":\"event\",\"envelope\":...} it writes four action records on standard\n"
    "output, each on its own line and flushed at once: {\"key\":\"ctrl+s\"},\n"
    "{\"delay_ms\":50}, {\"text\":...} with the envelope's line breaks turned into\n"
    "spaces and a carriage return appended, and {\"commit\":true}. Other well-formed\n"
    "lines are passed over; a line that is not well-formed JSON gets one notice on\n"
    "standard error, and reading goes on until the input ends.\n"
    "\n";

constexpr std::string_view kUsageEnd =
    "\n"
    "Without --check every other argument is ignored; with it, an unknown option\n"
    "is refused, and -- ends the options. No configuration is read.\n"
    "Exit status: 0 at the end of the input, 1 after a reported read or write\n"
    "failure, 101 when a notice cannot be written. With --check: 0 when every\n"
    "input was read and no line refused, 1 when a line was refused or meant as\n"
    "an event that the filter passes over, 2 when an input could not be opened\n"
    "or read, nothing was checked (no FILE and an empty standard input, or an\n"
    "empty LIST), the findings could not all be written, or the command line\n"
    "was wrong. The status is the same in every --format.\n";

constexpr std::string_view kVersion = "kestrilon " KESTRILON_VERSION "\n";

// Writes the text that --help or --version asks for; the status the run then ends with.
int print_text(kestrilon::streams::StandardStreams& standard_streams,
               std::span<const std::string_view> pieces) {
  const auto written = translator::write_to_output(standard_streams, pieces);
  return written ? kestrilon::kExitSuccess : translator::exit_status(written.error());
}

[[noreturn]] void run(std::span<const std::string_view> given) {
  namespace streams = kestrilon::streams;
  streams::StandardStreams& standard_streams = streams::process_streams();
  int status = kestrilon::kExitSuccess;
  const translator::Arguments arguments = translator::read_arguments(given);
  switch (arguments.request) {
    case translator::Request::Run:
      status = translator::exit_status(
          translator::run_filter(standard_streams, arguments.options, arguments.ignored));
      break;
    case translator::Request::Check:
      status = translator::exit_status(translator::check_inputs(
          standard_streams, arguments.inputs, arguments.options, arguments.file_list));
      break;
    case translator::Request::Refused:
      status = translator::exit_status(
          translator::refuse_argument(standard_streams.error(), arguments.refusal));
      break;
    case translator::Request::Help: {
      const std::string options = translator::option_lines();
      const std::string_view pieces[] = {kUsage, options, kUsageEnd, "\n", kWhereToRead};
      status = print_text(standard_streams, pieces);
      break;
    }
    case translator::Request::Version: {
      const std::string_view pieces[] = {kVersion};
      status = print_text(standard_streams, pieces);
      break;
    }
  }
  streams::end_process(standard_streams, status);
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
