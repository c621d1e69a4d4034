#include "translator/runs.h"

#include <optional>
#include <span>
#include <string_view>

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
  for (const std::string_view name : names) {
    LoopEnd end = LoopEnd::InputEnded;
    if (name == "-") {
      end = run_line_loop(streams, streams.input(), checking, std::nullopt);
    } else {
      auto file = platform.open_file(name);
      if (!file) {
        if (!report_unreadable_file(streams.error(), name, file.error())) {
          return LoopEnd::NoticeFailed;
        }
        unreadable = true;
        continue;
      }
      {
        streams::InputReader reader(platform, file.value());
        end = run_line_loop(streams, reader, checking, name);
      }
      platform.close_file(file.value());
    }
    switch (end) {
      case LoopEnd::NoticeFailed:
        return end;
      case LoopEnd::ReadFailed:
        unreadable = true;
        break;
      case LoopEnd::LinesRefused:
        refused = true;
        break;
      default:
        break;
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
