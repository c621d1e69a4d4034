/*
 * Reads facts about the program under test from the environment, starts runs of it, and turns what
 * comes back into gtest results. The environment is read anew at each call and nothing is cached,
 * so a changed variable takes effect at once. A run goes through run_with_input to run_process;
 * exited_with then judges the RunResult, and same_bytes compares text with what was expected,
 * using escaped to keep failure messages printable.
 */
#include "e2e_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace kestrilon::e2e {
namespace {

// Works byte by byte, so a UTF-8 é appears as \xC3\xA9. Double quotes pass through unchanged.
std::string escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    // Where char is signed, 0xC3 is negative and would print as FFFFFFC3 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Room for the backslash, the x, two hex digits and the terminating null.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::string stream_kind_name(StreamKind kind) {
  switch (kind) {
    case StreamKind::Pipe:
      return "Pipe";
    case StreamKind::File:
      return "File";
    case StreamKind::BrokenPipe:
      return "BrokenPipe";
    case StreamKind::Closed:
      return "Closed";
    case StreamKind::Directory:
      return "Directory";
    case StreamKind::DevFull:
      return "DevFull";
    case StreamKind::DevNull:
      return "DevNull";
    case StreamKind::WrongWay:
      return "WrongWay";
    case StreamKind::Socket:
      return "Socket";
    case StreamKind::Terminal:
      return "Terminal";
  }
  return "Unknown";
}

void PrintTo(StreamKind kind, std::ostream* os) {
  *os << stream_kind_name(kind);
}

bool on_windows() {
  const char* platform = std::getenv("KESTRILON_PLATFORM");
  return platform != nullptr && std::string_view(platform) == "windows";
}

std::string full_device_failure() {
  return on_windows() ? "kestrilon: error writing output: Disk full. (os error 112)\n"
                      : "kestrilon: error writing output: No space left on device (os error 28)\n";
}

std::vector<std::string> windows_launch(std::string_view input, std::string_view output,
                                        std::string_view error) {
  std::vector<std::string> command;
  if (const char* text = std::getenv("KESTRILON_LAUNCH"); text != nullptr) {
    std::istringstream words(text);
    for (std::string word; words >> word;) command.push_back(word);
  }
  // Unset or blank text gives an empty command, without the three kinds, so callers can test for
  // empty().
  if (command.empty()) return command;
  for (const std::string_view kind : {input, output, error}) command.emplace_back(kind);
  return command;
}

// The program under test, which a suite built elsewhere learns from its environment.
bool built_with_address_sanitizer() {
#if defined(KESTRILON_E2E_ADDRESS_SANITIZER)
  return true;
#else
  // Consulted only when the macro of the same name is not defined; just the exact value "1"
  // counts.
  const char* flag = std::getenv("KESTRILON_E2E_ADDRESS_SANITIZER");
  return flag != nullptr && std::string_view(flag) == "1";
#endif
}

bool run_under_emulator() {
  return is_emulated(command_under_test());
}

std::string notice(std::string_view text) {
  return std::string("kestrilon: skipping unparseable line: ").append(text).append("\n");
}

RunResult run_with_input(std::string input, RunOptions options) {
  // Steps already in the options are dropped; the caller's copy stays as it was, since options
  // come by value.
  options.input.clear();
  options.input.push_back(FeedStep{std::move(input)});
  return run_process(options);
}

testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return testing::AssertionSuccess();
  constexpr std::size_t whole = 400;
  if (actual.size() <= whole && expected.size() <= whole) {
    return testing::AssertionFailure() << "\n  actual:   \"" << escaped(actual)
                                       << "\"\n  expected: \"" << escaped(expected) << "\"";
  }
  // The four-iterator form stops at the shorter end, so for "ab" against "abc" the difference is
  // at byte 2.
  const auto first = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(first.first - actual.begin());
  // Shows up to 40 bytes of context: at 500 gives 460, at 25 gives 0 instead of wrapping around.
  // The result never exceeds either size.
  const std::size_t from = at > 40 ? at - 40 : 0;
  return testing::AssertionFailure()
         << "\n  sizes: actual " << actual.size() << ", expected " << expected.size()
         << "; first difference at byte " << at << "\n  actual   from " << from << ": \""
         << escaped(actual.substr(std::min(from, actual.size()), 80)) << "\"\n  expected from "
         << from << ": \"" << escaped(expected.substr(std::min(from, expected.size()), 80)) << "\"";
}

testing::AssertionResult exited_with(const RunResult& result, int status) {
  // A child can exit by itself just before the timeout's kill reaches it, so timed_out is tested
  // as well as exited.
  if (result.harness_failure.empty() && !result.timed_out && result.exited &&
      result.exit_status == status) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "expected exit status " << status << ", got " << describe(result);
}

}  // namespace kestrilon::e2e
