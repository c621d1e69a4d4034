#include "translator/line_loop.h"

#include <string>
#include <string_view>

#include "json/grammar.h"
#include "translator/compact_json.h"
#include "translator/event_translation.h"
#include "translator/trim.h"

namespace kestrilon::translator {
namespace {

using streams::StreamError;
using streams::StreamErrorKind;

constexpr std::string_view kUnparseablePrefix = "kestrilon: skipping unparseable line: ";
constexpr std::string_view kReadFailurePrefix = "kestrilon: error reading input: ";
constexpr std::string_view kWriteFailurePrefix = "kestrilon: error writing output: ";

// One notice: a prefix, the text form of a stream error, a line feed.
Result<Done, streams::FatalStop> report_stream_error(streams::ErrorWriter& err,
                                                     std::string_view prefix,
                                                     const StreamError& error) {
  std::string text = streams::to_text(error, err.platform());
  const std::string_view pieces[] = {prefix, text, "\n"};
  return streams::print_to_stderr(err, pieces);
}

}  // namespace

int exit_status(LoopEnd end) {
  switch (end) {
    case LoopEnd::InputEnded:
    case LoopEnd::OutputClosed:
      return 0;
    case LoopEnd::ReadFailed:
    case LoopEnd::WriteFailed:
      return 1;
    case LoopEnd::NoticeFailed:
      return streams::kExitNoticeFailed;
  }
  return streams::kExitNoticeFailed;
}

Result<bool, StreamError> read_input_line(streams::InputReader& input, streams::LineBuffer& line) {
  line.clear();
  auto appended = input.read_until_line_feed(line);
  if (!appended) return Failure{appended.error()};
  if (appended.value() == 0) return false;
  std::string_view bytes = line.view();
  if (bytes.back() == '\n') {
    bool carriage_return = bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r';
    line.truncate(bytes.size() - (carriage_return ? 2 : 1));
  }
  return true;
}

Result<Done, streams::FatalStop> report_unparseable_line(streams::ErrorWriter& err,
                                                         const json::ParseError& error) {
  json::ParseErrorTextBuffer buffer;
  auto text = json::text_pieces(error, buffer);
  const std::string_view pieces[] = {
      kUnparseablePrefix, text[0], text[1], text[2], text[3], text[4], "\n"};
  return streams::print_to_stderr(err, pieces);
}

Result<Done, StreamError> write_action_record(streams::OutputWriter& out,
                                              const json::JsonValue& record) {
  // Pieces that fit in the output buffer without a line feed among them are only copied into it,
  // so handing them over joined is the same as one by one, and much cheaper. A record too long
  // for that takes the piece-by-piece way, which decides where its writes fall.
  static json::DecodeBuffer joined;
  joined.clear_and_trim(std::size_t{1} << 20);
  write_compact_json(record, JoinedPieces{joined});
  Result<Done, StreamError> written = Done{};
  if (joined.view().size() < streams::kOutputBufferSize - out.buffered()) {
    written = out.write_all(joined.view());
    if (written) written = out.write_all("\n");
  } else {
    written = streams::write_formatted(out, [&](auto&& put) {
      if (write_compact_json(record, put)) put("\n");
    });
  }
  if (!written) return written;
  return out.flush();
}

LoopEnd run_line_loop(streams::StandardStreams& streams) {
  streams::InputReader& input = streams.lock_input();
  streams::OutputWriter& output = streams.lock_output();
  streams::ErrorWriter& err = streams.error();
  streams::LineBuffer line;
  RecordReader reader;

  for (;;) {
    auto got = read_input_line(input, line);
    if (!got) {
      const StreamError& error = got.error();
      if (error.kind() == StreamErrorKind::InvalidData) {
        // A line that is not text is skipped like any unparseable line; the next one is read.
        if (!report_stream_error(err, kUnparseablePrefix, error)) return LoopEnd::NoticeFailed;
        continue;
      }
      if (!report_stream_error(err, kReadFailurePrefix, error)) return LoopEnd::NoticeFailed;
      return LoopEnd::ReadFailed;
    }
    if (!got.value()) return LoopEnd::InputEnded;

    std::string_view text = trim_white_space(line.view());
    if (text.empty()) continue;

    auto read = reader.read(text);
    if (!read) {
      if (!report_unparseable_line(err, read.error())) return LoopEnd::NoticeFailed;
      continue;
    }
    if (!read.value()) continue;

    // The records that are the same for every event are built once, not per line.
    const json::JsonValue text_value = text_record(*read.value());
    const json::JsonValue* records[] = {&key_record(), &delay_record(), &text_value,
                                        &commit_record()};
    for (const json::JsonValue* record : records) {
      auto written = write_action_record(output, *record);
      if (written) continue;
      if (written.error().kind() == StreamErrorKind::BrokenPipe) return LoopEnd::OutputClosed;
      if (!report_stream_error(err, kWriteFailurePrefix, written.error())) {
        return LoopEnd::NoticeFailed;
      }
      return LoopEnd::WriteFailed;
    }
  }
}

}  // namespace kestrilon::translator
