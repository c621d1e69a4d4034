// kestrilon: reads JSON Lines on standard input and writes four action records for every event.
// It reads no configuration. Of its arguments only --help (-h, -?, and /? on Windows) and
// --version (-V) mean anything; every other argument is ignored, since callers pass arguments and
// rely on that.

#include <string_view>

#include "streams/process.h"
#include "translator/line_loop.h"

#ifndef KESTRILON_VERSION
#error "KESTRILON_VERSION must be defined by the build"
#endif

namespace {

enum class Request { Run, Help, Version };

// The first argument that is exactly one of these words decides; the others, before or after it,
// are ignored like any argument.
Request requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h" || argument == "-?") return Request::Help;
#ifdef _WIN32
    // How a Windows user asks a console program for help.
    if (argument == "/?") return Request::Help;
#endif
    if (argument == "--version" || argument == "-V") return Request::Version;
  }
  return Request::Run;
}

#ifdef _WIN32
constexpr std::string_view kWhereToRead =
    "The protocol for producers and consumers: docs\\protocol.md beside kestrilon.exe;\n"
    "how to run it from cmd and PowerShell: README.txt beside it.\n";
#else
constexpr std::string_view kWhereToRead =
    "Manual: man kestrilon. The protocol for producers and consumers: docs/protocol.md\n"
    "(installed in /usr/share/doc/kestrilon/docs/).\n";
#endif

constexpr std::string_view kUsage =
    "Usage: kestrilon [--help | --version] < events.jsonl > actions.jsonl\n"
    "\n"
    "Reads JSON Lines on standard input. For every record {\"type\":\"event\",\"envelope\":...}\n"
    "it writes four action records on standard output, each on its own line and flushed\n"
    "at once: {\"key\":\"ctrl+s\"}, {\"delay_ms\":50}, {\"text\":...} with the envelope's line\n"
    "breaks turned into spaces and a carriage return appended, and {\"commit\":true}.\n"
    "Other well-formed lines are passed over; a line that is not well-formed JSON gets one\n"
    "notice on standard error, and reading goes on until the input ends.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Every other argument is ignored, and no configuration is read.\n"
    "Exit status: 0 at the end of the input, 1 after a reported read or write failure,\n"
    "101 when a notice cannot be written.\n";

constexpr std::string_view kVersion = "kestrilon " KESTRILON_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  namespace streams = kestrilon::streams;
  namespace translator = kestrilon::translator;
  streams::StandardStreams& process = streams::process_streams();
  translator::LoopEnd end = translator::LoopEnd::InputEnded;
  switch (requested(argc, argv)) {
    case Request::Run:
      end = translator::run_line_loop(process);
      break;
    case Request::Help: {
      const std::string_view pieces[] = {kUsage, "\n", kWhereToRead};
      end = translator::write_to_output(process, pieces);
      break;
    }
    case Request::Version: {
      const std::string_view pieces[] = {kVersion};
      end = translator::write_to_output(process, pieces);
      break;
    }
  }
  streams::end_process(process, translator::exit_status(end));
}
