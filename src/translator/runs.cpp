#include "translator/runs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "streams/input_reader.h"
#include "streams/platform_calls.h"
#include "translator/file_list.h"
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
  LineCounts counts;
  const LoopEnd end = run_line_loop(streams, options, counts);
  // A run that could not write a notice writes no summary, which would fail in the same way.
  if (!options.summary || end == LoopEnd::NoticeFailed) return end;
  return report_summary(streams.error(), counts) ? end : LoopEnd::NoticeFailed;
}

namespace {

// The whole of a list of files: the file `file`, or standard input without one. Its bytes are
// names, not text, so they are taken as they are, without the input reader's UTF-8 check.
Result<std::string, streams::StreamError> read_whole(streams::Platform& platform,
                                                     std::optional<streams::FileHandle> file) {
  std::string bytes;
  for (;;) {
    const std::size_t held = bytes.size();
    bytes.resize(held + streams::kInputBufferSize);
    const std::span<char> room(bytes.data() + held, streams::kInputBufferSize);
    auto got = file ? streams::read_file_once(platform, *file, room)
                    : streams::read_input_once(platform, room);
    if (!got) return Failure{got.error()};
    bytes.resize(held + got.value());
    if (got.value() == 0) return bytes;
  }
}

// Checks the inputs of one run one after another, and keeps what their endings add up to.
class InputChecks {
 public:
  InputChecks(streams::StandardStreams& streams, const LoopOptions& options)
      : streams_(streams), options_(options) {
    options_.check_only = true;
  }

  // Checks one input: standard input, or the file `name`. False once a notice could not be
  // written, which ends the run at once (stopped()).
  bool check(std::string_view name, bool standard_input) {
    ++checked_;
    LineCounts counts;
    if (standard_input) {
      if (streams_.platform().input_is_output()) {
        const InputNotices notices =
            InputNotices::standard_input(true, findings_output(streams_, options_));
        return refuse_input(std::nullopt, notices,
                            streams::StreamError::fixed(streams::FixedError::InputIsOutput));
      }
      const LoopEnd end = run_line_loop(streams_, options_, counts);
      note(std::nullopt, counts, end);
      return take(end);
    }
    const InputNotices notices = InputNotices::file(name, findings_output(streams_, options_));
    streams::Platform& platform = streams_.platform();
    auto file = platform.open_file(name);
    if (!file) return refuse_input(name, notices, file.error());
    LoopEnd end = LoopEnd::InputEnded;
    {
      streams::InputReader reader(platform, file.value());
      end = run_line_loop(streams_, reader, notices, options_, counts);
    }
    platform.close_file(file.value());
    note(name, counts, end);
    return take(end);
  }

  // Checks an input that the command line names: standard input for "-"; where the shell passes
  // wildcards on (Windows), the files they match, in order, and a pattern that matches nothing as
  // a name like any other, which then cannot be opened. False once a notice could not be written.
  bool check_operand(std::string_view name) {
    if (name == "-") return check(name, true);
    const std::vector<std::string> matches = streams_.platform().expand_wildcards(name);
    if (matches.empty()) return check(name, false);
    for (const std::string& match : matches) {
      if (!check(match, false)) return false;
    }
    return true;
  }

  // Checks each file that the list `list` names, in its order. False once a notice could not be
  // written.
  bool check_list(std::string_view list) {
    const bool standard_input = list == "-";
    const FindingsOutput findings = findings_output(streams_, options_);
    const InputNotices notices = standard_input ? InputNotices::standard_input(true, findings)
                                                : InputNotices::file(list, findings);
    streams::Platform& platform = streams_.platform();
    std::optional<streams::FileHandle> file;
    if (!standard_input) {
      auto opened = platform.open_file(list);
      if (!opened) return refuse_input(list, notices, opened.error());
      file = opened.value();
    }
    auto bytes = read_whole(platform, file);
    if (file) platform.close_file(*file);
    if (!bytes) {
      return refuse_input(standard_input ? std::nullopt : std::optional(list), notices,
                          bytes.error());
    }
    const std::string& names = bytes.value();
    const std::vector<std::string_view> named = names_in_list(names);
    for (const std::string_view name : named) {
      if (!check(name, false)) return false;
    }
    // A list that named no file, and no FILE beside it, checked nothing: known once every input
    // has been checked.
    if (named.empty()) empty_list_.emplace(list);
    return true;
  }

  // Ends the check of nothing, about `input`: false, as for any notice, when the run must stop.
  bool nothing_checked(const InputNotices& input, bool list) {
    nothing_checked_ = true;
    return take(report_nothing_checked(streams_.error(), input, list));
  }

  std::size_t checked() const { return checked_; }
  /// The list that named no file, if one did.
  const std::optional<std::string_view>& empty_list() const { return empty_list_; }
  const LoopOptions& options() const { return options_; }

  // How the run ends once every input has been checked (or the run had to stop), after the
  // summary when the options ask for one: a line for each input in the order checked, then their
  // total unless there was exactly one. A run that had to stop writes none.
  LoopEnd end_with_summary() const {
    if (stopped_ || !options_.summary) return end();
    const FindingsOutput findings = findings_output(streams_, options_);
    CheckSummary total{.total = true, .inputs = inputs_.size()};
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const CheckedInput& input = inputs_[i];
      const CheckSummary summary{
          .file_name =
              input.file_name ? std::optional<std::string_view>(*input.file_name) : std::nullopt,
          .lines = input.counts,
          .inputs_unreadable = input.unreadable ? 1U : 0U,
          .covers_run = inputs_.size() == 1};
      auto reported = report_check_summary(streams_.error(), findings, summary);
      if (!reported) return reported.error();
      total.lines += input.counts;
      total.inputs_unreadable += summary.inputs_unreadable;
    }
    if (inputs_.size() == 1) return end();
    total.covers_run = true;
    auto reported = report_check_summary(streams_.error(), findings, total);
    return reported ? end() : reported.error();
  }

  // How the run ends: at once when it had to stop, else once every input has been checked.
  LoopEnd end() const {
    if (stopped_) return *stopped_;
    if (unreadable_) return LoopEnd::InputUnreadable;
    if (nothing_checked_) return LoopEnd::NothingChecked;
    return refused_ ? LoopEnd::LinesRefused : LoopEnd::InputEnded;
  }

 private:
  // An input that could not be opened or read, named `file_name` (none for standard input): its
  // notice, and for the summary an input unreadable with nothing counted. False once the notice
  // could not be written.
  bool refuse_input(std::optional<std::string_view> file_name, const InputNotices& notices,
                    const streams::StreamError& error) {
    unreadable_ = true;
    note(file_name, {}, LoopEnd::InputUnreadable);
    return take(report_unreadable_input(streams_.error(), notices, error));
  }

  // A notice's failure: the run stops.
  bool take(const Result<Done, LoopEnd>& reported) {
    if (reported) return true;
    stopped_ = reported.error();
    return false;
  }
  bool take(LoopEnd end) {
    switch (end) {
      case LoopEnd::NoticeFailed:
      case LoopEnd::FindingsUnwritten:
        stopped_ = end;
        return false;
      case LoopEnd::ReadFailed:
      case LoopEnd::InputUnreadable:
        unreadable_ = true;
        break;
      case LoopEnd::LinesRefused:
        refused_ = true;
        break;
      default:
        break;
    }
    return true;
  }

  // Keeps, for the summary, what was counted in an input (a file's name, none for standard input)
  // that ended with `end`.
  void note(std::optional<std::string_view> file_name, const LineCounts& counts, LoopEnd end) {
    if (!options_.summary) return;
    inputs_.push_back({file_name ? std::optional<std::string>(*file_name) : std::nullopt, counts,
                       end == LoopEnd::ReadFailed || end == LoopEnd::InputUnreadable});
  }

  // One input read, as its summary line names it, with what was counted in it and whether it
  // could not be opened or read to its end.
  struct CheckedInput {
    std::optional<std::string> file_name;
    LineCounts counts;
    bool unreadable = false;
  };

  streams::StandardStreams& streams_;
  LoopOptions options_;
  std::vector<CheckedInput> inputs_;
  std::size_t checked_ = 0;
  std::optional<std::string_view> empty_list_;
  std::optional<LoopEnd> stopped_;
  bool nothing_checked_ = false;
  bool refused_ = false;
  bool unreadable_ = false;
};

}  // namespace

LoopEnd check_inputs(streams::StandardStreams& streams, std::span<const std::string_view> names,
                     const LoopOptions& options, std::optional<FileList> list) {
  InputChecks checks(streams, options);
  // No input named at all is standard input; a check of it that read no byte checked nothing.
  if (names.empty() && !list) {
    if (checks.check("-", true) && checks.end() == LoopEnd::InputEnded &&
        !streams.input().gave_bytes()) {
      const InputNotices input =
          InputNotices::standard_input(true, findings_output(streams, checks.options()));
      checks.nothing_checked(input, false);
    }
    return checks.end_with_summary();
  }
  for (std::size_t i = 0; i <= names.size(); ++i) {
    if (list && list->position == i && !checks.check_list(list->name))
      return checks.end_with_summary();
    if (i < names.size() && !checks.check_operand(names[i])) return checks.end_with_summary();
  }
  if (checks.checked() == 0 && checks.empty_list()) {
    const std::string_view name = *checks.empty_list();
    const FindingsOutput findings = findings_output(streams, checks.options());
    const InputNotices input = name == "-" ? InputNotices::standard_input(true, findings)
                                           : InputNotices::file(name, findings);
    checks.nothing_checked(input, true);
  }
  return checks.end_with_summary();
}

LoopEnd refuse_argument(streams::ErrorWriter& err, const ArgumentRefusal& refusal) {
  if (!report_refused_argument(err, refusal)) return LoopEnd::NoticeFailed;
  return LoopEnd::ArgumentsRefused;
}

}  // namespace kestrilon::translator
