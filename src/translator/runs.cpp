#include "translator/runs.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "translator/notices.h"

namespace kestrilon::translator {

Result<Done, LoopEnd> write_to_output(streams::StandardStreams& streams,
                                      std::span<const std::string_view> pieces) {
  streams::OutputWriter& output = streams.output();
  for (std::string_view piece : pieces) {
    auto written = output.write_all(piece);
    if (!written) return Failure{end_after_write_failure(streams.error(), written.error())};
  }
  auto flushed = output.flush();
  if (!flushed) return Failure{end_after_write_failure(streams.error(), flushed.error())};
  return Done{};
}

LoopEnd run_filter(streams::StandardStreams& streams, const LoopOptions& options,
                   std::optional<std::string_view> ignored) {
  if (ignored && streams.platform().is_terminal(streams::StandardStream::Input)) {
    if (!report_ignored_argument(streams.error(), *ignored)) return LoopEnd::NoticeFailed;
  }
  return run_line_loop(streams, options);
}

LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options) {
  LoopOptions checking = options;
  checking.check_only = true;
  constexpr std::string_view kStandardInput[] = {"-"};
  if (names.empty()) names = kStandardInput;
  streams::Platform& platform = streams.platform();
  bool refused = false;
  bool unreadable = false;
  // How the check of the file `name` ended: InputUnreadable when it could not be opened, which
  // has been reported.
  const auto check_file = [&](std::string_view name) {
    const InputNotices notices = InputNotices::file(name);
    auto file = platform.open_file(name);
    if (!file) {
      if (!report_unreadable_input(streams.error(), notices, file.error())) {
        return LoopEnd::NoticeFailed;
      }
      return LoopEnd::InputUnreadable;
    }
    LoopEnd end = LoopEnd::InputEnded;
    {
      streams::InputReader reader(platform, file.value());
      end = run_line_loop(streams, reader, notices, checking);
    }
    platform.close_file(file.value());
    return end;
  };
  // Folds the end of one input into the run's; false when the run must stop at once.
  const auto fold = [&](LoopEnd end) {
    switch (end) {
      case LoopEnd::NoticeFailed:
        return false;
      case LoopEnd::ReadFailed:
      case LoopEnd::InputUnreadable:
        unreadable = true;
        break;
      case LoopEnd::LinesRefused:
        refused = true;
        break;
      default:
        break;
    }
    return true;
  };
  for (const std::string_view name : names) {
    if (name == "-") {
      if (!fold(run_line_loop(streams, checking))) {
        return LoopEnd::NoticeFailed;
      }
      continue;
    }
    // Where the shell passes wildcards on (Windows), the files they match, in order; a pattern
    // that matches nothing is a name like any other, which then cannot be opened.
    const std::vector<std::string> matches = platform.expand_wildcards(name);
    if (matches.empty()) {
      if (!fold(check_file(name))) return LoopEnd::NoticeFailed;
      continue;
    }
    for (const std::string& match : matches) {
      if (!fold(check_file(match))) return LoopEnd::NoticeFailed;
    }
  }
  if (unreadable) return LoopEnd::InputUnreadable;
  return refused ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
}

LoopEnd refuse_argument(streams::ErrorWriter& err, const ArgumentRefusal& refusal) {
  if (!report_refused_argument(err, refusal)) return LoopEnd::NoticeFailed;
  return LoopEnd::ArgumentsRefused;
}

}  // namespace kestrilon::translator
