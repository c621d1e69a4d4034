// Helpers shared by the end-to-end tests: the records and notices the program writes, and
// running it with a given input.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "event_lines.h"
#include "process_runner.h"

namespace kestrilon::e2e {

/// The name of a stream kind, for test names and messages.
std::string stream_kind_name(StreamKind kind);

/// Lets failure messages show a stream kind by name.
void PrintTo(StreamKind kind, std::ostream* os);

/// Lets failure messages show a table case by its name rather than its bytes (test files that
/// keep their cases in an anonymous namespace bring it in with `using e2e::PrintTo;`).
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

/// True when the command under test is the Windows build (KESTRILON_PLATFORM=windows).
bool on_windows();

/// The command that starts the Windows program through the launcher (KESTRILON_LAUNCH) with the
/// standard handles of the kinds named (inherit, null, invalid, closed, read-only, write-only,
/// directory); empty when no launcher is given.
std::vector<std::string> windows_launch(std::string_view input, std::string_view output,
                                        std::string_view error);

/// True when the program was built with AddressSanitizer, which cannot run under RLIMIT_AS.
bool built_with_address_sanitizer();

/// True when the command under test runs the program under qemu-user.
bool run_under_emulator();

/// The notice of a write to a full device (/dev/full, which wine gives the Windows program as a
/// full disk), in the form of the platform under test.
std::string full_device_failure();

/// The notice line for an unparseable line whose reader failure reads `text`.
std::string notice(std::string_view text);

/// Runs the program with `input` fed in one piece through its input (pipe or file).
RunResult run_with_input(std::string input, RunOptions options = {});

/// Compares two byte strings and, when they differ, shows where, in escaped form.
testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected);

/// Succeeds when the run ended by itself with exit status `status`.
testing::AssertionResult exited_with(const RunResult& result, int status);

}  // namespace kestrilon::e2e
