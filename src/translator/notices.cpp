#include "translator/notices.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrilon::translator {
namespace {

using streams::StreamError;

constexpr std::string_view kUnparseablePrefix = "kestrilon: skipping unparseable line: ";
constexpr std::string_view kReadFailurePrefix = "kestrilon: error reading input: ";
constexpr std::string_view kWriteFailurePrefix = "kestrilon: error writing output: ";
constexpr std::string_view kProgramPrefix = "kestrilon: ";

// A name or an argument as a notice shows it: a control character (C0, DEL, or C1 in its UTF-8
// form) would break the notice's one line or reach a terminal as a control sequence, so each is
// written as an escape: \n, \r and \t, \xHH for the other single bytes, \u0080 to \u009f for C1.
// Every other byte, a backslash or one that is not UTF-8 included, is shown as it is, so that a
// Windows path and any file name without control characters appear as they were given.
class ShownText {
 public:
  explicit ShownText(std::string_view text) : view_(text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!is_control(text, i)) continue;
      escaped_.assign(text.substr(0, i));
      for (; i < text.size(); ++i) append_escaped(text, i);
      view_ = escaped_;
      return;
    }
  }
  ShownText(const ShownText&) = delete;
  ShownText& operator=(const ShownText&) = delete;
  std::string_view view() const { return view_; }

 private:
  static bool is_c1(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
  }
  static bool is_control(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    return byte < 0x20 || byte == 0x7F || is_c1(text, i);
  }
  // Appends the byte at `i`, escaped if it starts a control character (moving `i` past a C1).
  void append_escaped(std::string_view text, std::size_t& i) {
    constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(text[i]);
    if (is_c1(text, i)) {
      const auto low = static_cast<unsigned char>(text[++i]);
      escaped_ += "\\u00";
      escaped_ += kHex[low >> 4];
      escaped_ += kHex[low & 0xF];
    } else if (byte == '\n') {
      escaped_ += "\\n";
    } else if (byte == '\r') {
      escaped_ += "\\r";
    } else if (byte == '\t') {
      escaped_ += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      escaped_ += "\\x";
      escaped_ += kHex[byte >> 4];
      escaped_ += kHex[byte & 0xF];
    } else {
      escaped_ += text[i];
    }
  }

  std::string escaped_;
  std::string_view view_;
};

// One notice: its prefix, its text in at most seven pieces, a line feed, put together so that it
// goes out in one write.
Result<Done, streams::FatalStop> print_notice(streams::ErrorWriter& err, std::string_view prefix,
                                              std::span<const std::string_view> text) {
  std::array<std::string_view, 9> pieces{prefix};
  std::size_t count = 1;
  for (const std::string_view piece : text) pieces[count++] = piece;
  pieces[count++] = "\n";
  return streams::print_to_stderr(err, std::span<const std::string_view>(pieces).first(count));
}

// A notice whose text is a stream error's.
Result<Done, streams::FatalStop> report_stream_error(streams::ErrorWriter& err,
                                                     std::string_view prefix,
                                                     const StreamError& error) {
  const std::string text = streams::to_text(error, err.platform());
  const std::string_view pieces[] = {text};
  return print_notice(err, prefix, pieces);
}

// `error`, found in a line's trimmed text, as a position in input line `line_number`: the text
// holds no line feed, so the error is on the text's line 1, and its column counts the
// `trimmed_lead` bytes trimming removed before the text.
json::ParseError in_input_line(const json::ParseError& error, std::uint64_t line_number,
                               std::size_t trimmed_lead) {
  return {error.code, line_number, error.column + trimmed_lead};
}

// The notice about a line of a named file: "<file_name>:<line>:<column>: <text>", or without
// ":<column>" when there is none.
Result<Done, streams::FatalStop> report_file_line(streams::ErrorWriter& err,
                                                  std::string_view file_name, std::uint64_t line,
                                                  std::optional<std::uint64_t> column,
                                                  std::string_view text) {
  json::ParseErrorTextBuffer buffer;
  const auto position = json::position_pieces(line, column.value_or(0), buffer);
  const ShownText name(file_name);
  if (!column) {
    const std::string_view pieces[] = {":", position[1], ": ", text};
    return print_notice(err, name.view(), pieces);
  }
  const std::string_view pieces[] = {":", position[1], ":", position[3], ": ", text};
  return print_notice(err, name.view(), pieces);
}

}  // namespace

Result<Done, streams::FatalStop> report_unparseable_file_line(streams::ErrorWriter& err,
                                                              std::string_view file_name,
                                                              const json::ParseError& error,
                                                              std::uint64_t line_number,
                                                              std::size_t trimmed_lead) {
  const json::ParseError placed = in_input_line(error, line_number, trimmed_lead);
  return report_file_line(err, file_name, placed.line, placed.column,
                          json::description(placed.code));
}

Result<Done, streams::FatalStop> report_skipped_file_line(streams::ErrorWriter& err,
                                                          std::string_view file_name,
                                                          const streams::ReadFailure& failure,
                                                          std::uint64_t line_number) {
  const std::string text = streams::to_text(failure.error, err.platform());
  std::optional<std::uint64_t> column;
  if (failure.ill_formed_offset) column = *failure.ill_formed_offset + 1;
  return report_file_line(err, file_name, line_number, column, text);
}

Result<Done, streams::FatalStop> report_unreadable_file(streams::ErrorWriter& err,
                                                        std::string_view file_name,
                                                        const StreamError& error) {
  const std::string text = streams::to_text(error, err.platform());
  const ShownText name(file_name);
  const std::string_view pieces[] = {name.view(), ": ", text};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_ignored_argument(streams::ErrorWriter& err,
                                                         std::string_view argument) {
  // "-" is no file to redirect from: it names the standard input that the filter reads anyway.
  if (argument == "-") {
    const std::string_view pieces[] = {
        "reading standard input, as '-' asks (to filter a file: kestrilon < FILE)"};
    return print_notice(err, kProgramPrefix, pieces);
  }
  const ShownText shown(argument);
  const std::string_view pieces[] = {"reading standard input; ignoring '", shown.view(),
                                     "' (to filter a file: kestrilon < ", shown.view(), ")"};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_refused_argument(streams::ErrorWriter& err,
                                                         const ArgumentRefusal& refusal) {
  std::string_view before = "option '";
  std::string_view after;
  switch (refusal.reason) {
    case Refusal::UnknownOption:
      before = "unknown option '";
      after = "'";
      break;
    case Refusal::DoubledOption:
      after = "' given twice";
      break;
    case Refusal::MissingValue:
      after = "' needs a value";
      break;
  }
  const ShownText shown(refusal.argument);
  const std::string_view pieces[] = {before, shown.view(), after, " (kestrilon --help lists them)"};
  return print_notice(err, kProgramPrefix, pieces);
}

Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error,
                                                         std::optional<std::uint64_t> line_number,
                                                         std::size_t trimmed_lead) {
  json::ParseErrorTextBuffer buffer;
  const auto text = json::text_pieces(
      line_number ? in_input_line(error, *line_number, trimmed_lead) : error, buffer);
  return print_notice(err, kUnparseablePrefix, text);
}

Result<Done, streams::FatalStop> report_skipped_line(streams::ErrorWriter& err,
                                                     const streams::ReadFailure& failure,
                                                     std::optional<std::uint64_t> line_number) {
  const std::string text = streams::to_text(failure.error, err.platform());
  std::array<std::string_view, 5> pieces{text};
  std::size_t count = 1;
  json::ParseErrorTextBuffer buffer;
  if (line_number) {
    const auto position =
        json::position_pieces(*line_number, failure.ill_formed_offset.value_or(0) + 1, buffer);
    const std::size_t shown = failure.ill_formed_offset ? 4 : 2;
    for (std::size_t i = 0; i < shown; ++i) pieces[count++] = position[i];
  }
  return print_notice(err, kUnparseablePrefix,
                      std::span<const std::string_view>(pieces).first(count));
}

LoopEnd end_after_read_failure(streams::ErrorWriter& err, const StreamError& error,
                               std::optional<std::string_view> file_name) {
  const auto reported = file_name ? report_unreadable_file(err, *file_name, error)
                                  : report_stream_error(err, kReadFailurePrefix, error);
  if (!reported) return LoopEnd::NoticeFailed;
  return LoopEnd::ReadFailed;
}

LoopEnd end_after_write_failure(streams::ErrorWriter& err, const StreamError& error) {
  if (error.kind() == streams::StreamErrorKind::BrokenPipe) return LoopEnd::OutputClosed;
  if (!report_stream_error(err, kWriteFailurePrefix, error)) return LoopEnd::NoticeFailed;
  return LoopEnd::WriteFailed;
}

}  // namespace kestrilon::translator
