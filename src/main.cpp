// kestrilon: reads JSON Lines on standard input and writes four action records for every event.
// It reads no configuration. Of its arguments only --help (-h, -?, and /? on Windows), --version
// (-V), --line-number (-n) and --check mean anything; every other argument is ignored, since
// callers pass arguments and rely on that.

#include <span>
#include <string_view>

#include "streams/process.h"
#include "support/exit_status.h"
#include "translator/line_loop.h"

#ifndef KESTRILON_VERSION
#error "KESTRILON_VERSION must be defined by the build"
#endif

namespace {

enum class Request { Run, Help, Version };

struct Arguments {
  Request request = Request::Run;
  kestrilon::translator::LoopOptions options;
};

// The first argument that asks for the help or the version decides, and the run reads no input;
// the options of a run may stand anywhere. Only an argument that is exactly one of the words
// counts; the others, before or after it, are ignored like any argument.
Arguments arguments(int argc, char** argv) {
  Arguments result;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (result.request == Request::Run) {
      if (argument == "--help" || argument == "-h" || argument == "-?") {
        result.request = Request::Help;
      }
#ifdef _WIN32
      // How a Windows user asks a console program for help.
      if (argument == "/?") result.request = Request::Help;
#endif
      if (argument == "--version" || argument == "-V") result.request = Request::Version;
    }
    if (argument == "--line-number" || argument == "-n") result.options.number_lines = true;
    if (argument == "--check") result.options.check_only = true;
  }
  return result;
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
    "Usage: kestrilon [--line-number] [--check] < events.jsonl > actions.jsonl\n"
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
    "                     notice (without it: line 1, the column in the trimmed line)\n"
    "      --check        write no records, only the notices, each with its line;\n"
    "                     exit with status 1 if any line was refused\n"
    "  -h, -?, --help     print this help and exit" KESTRILON_HELP_SLASH
    "\n"
    "  -V, --version      print the version and exit\n"
    "\n"
    "Every other argument is ignored, and no configuration is read.\n"
    "Exit status: 0 at the end of the input, 1 after a reported read or write\n"
    "failure (or a refused line with --check), 101 when a notice cannot be written.\n";

constexpr std::string_view kVersion = "kestrilon " KESTRILON_VERSION "\n";

// Writes the text that --help or --version asks for; the status the run then ends with.
int print_text(kestrilon::streams::StandardStreams& process,
               std::span<const std::string_view> pieces) {
  const auto written = kestrilon::translator::write_to_output(process, pieces);
  return written ? kestrilon::kExitSuccess : kestrilon::translator::exit_status(written.error());
}

}  // namespace

int main(int argc, char** argv) {
  namespace streams = kestrilon::streams;
  namespace translator = kestrilon::translator;
  streams::StandardStreams& process = streams::process_streams();
  int status = kestrilon::kExitSuccess;
  const Arguments given = arguments(argc, argv);
  switch (given.request) {
    case Request::Run:
      status = translator::exit_status(translator::run_line_loop(process, given.options));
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
