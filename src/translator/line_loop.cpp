#include "translator/line_loop.h"

#include <optional>
#include <string>
#include <string_view>

#include "json/grammar.h"
#include "support/exit_status.h"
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

// How a run ends once writing the output failed: quietly when the reader went away, after a
// notice otherwise.
LoopEnd end_after_write_failure(streams::ErrorWriter& err, const StreamError& error) {
  if (error.kind() == StreamErrorKind::BrokenPipe) return LoopEnd::OutputClosed;
  if (!report_stream_error(err, kWriteFailurePrefix, error)) return LoopEnd::NoticeFailed;
  return LoopEnd::WriteFailed;
}

}  // namespace

LoopEnd write_to_output(streams::StandardStreams& streams,
                        std::span<const std::string_view> pieces) {
  streams::OutputWriter& output = streams.output();
  for (std::string_view piece : pieces) {
    auto written = output.write_all(piece);
    if (!written) return end_after_write_failure(streams.error(), written.error());
  }
  auto flushed = output.flush();
  if (!flushed) return end_after_write_failure(streams.error(), flushed.error());
  return LoopEnd::InputEnded;
}

int exit_status(LoopEnd end) {
  switch (end) {
    case LoopEnd::InputEnded:
    case LoopEnd::OutputClosed:
      return kExitSuccess;
    case LoopEnd::ReadFailed:
    case LoopEnd::WriteFailed:
      return kExitStreamFailed;
    case LoopEnd::NoticeFailed:
      return kExitNoticeFailed;
  }
  return kExitNoticeFailed;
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

namespace {

// Hands over one record line whose compact text, without its line feed, is `rendered` (nothing
// when it was not rendered). Pieces that fit in the output buffer without a line feed among them
// are only copied into it, so handing them over joined is the same as one by one, and much
// cheaper. A record too long for that is written piece by piece (`emit_pieces(put)`), which
// decides where its writes fall.
template <class EmitPieces>
Result<Done, StreamError> hand_over_record(streams::OutputWriter& out,
                                           std::optional<std::string_view> rendered,
                                           EmitPieces&& emit_pieces) {
  Result<Done, StreamError> written = Done{};
  if (rendered && rendered->size() < streams::kOutputBufferSize - out.buffered()) {
    written = out.write_line(*rendered);
  } else {
    written = streams::write_formatted(out, [&](auto&& put) {
      if (emit_pieces(put)) put("\n");
    });
  }
  if (!written) return written;
  return out.flush();
}

constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;

}  // namespace

Result<Done, StreamError> write_action_record(streams::OutputWriter& out,
                                              const json::JsonValue& record) {
  static RecordBuffer rendered;
  rendered.clear_and_trim(kKeptCapacity);
  write_compact_json(record, JoinedPieces{rendered});
  return hand_over_record(out, rendered.view(),
                          [&](auto& put) { return write_compact_json(record, put); });
}

LoopEnd run_line_loop(streams::StandardStreams& streams) {
  streams::InputReader& input = streams.input();
  streams::OutputWriter& output = streams.output();
  streams::ErrorWriter& err = streams.error();
  streams::LineBuffer line;
  RecordReader reader;
  // The records that are the same for every event are rendered once; the text record is rendered
  // straight from the envelope and built as a value only if it must go out piece by piece.
  const json::JsonValue* const fixed_records[] = {&key_record(), &delay_record(), &commit_record()};
  const std::string fixed_texts[] = {compact_json(*fixed_records[0]),
                                     compact_json(*fixed_records[1]),
                                     compact_json(*fixed_records[2])};
  RecordBuffer text;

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

    std::string_view trimmed = trim_white_space(line.view());
    if (trimmed.empty()) continue;

    // The reader decodes the event members in place, in the line's own bytes.
    auto read = reader.read(
        std::span<char>(line.data() + (trimmed.data() - line.view().data()), trimmed.size()));
    if (!read) {
      if (!report_unparseable_line(err, read.error())) return LoopEnd::NoticeFailed;
      continue;
    }
    if (!read.value()) continue;

    // Flattened already by the reader.
    const std::string_view envelope = *read.value();
    // A text record can fit the output buffer only if the envelope does; a longer one goes out
    // piece by piece anyway, and rendering it first would only cost memory.
    std::optional<std::string_view> rendered_text;
    if (envelope.size() < streams::kOutputBufferSize) {
      text.clear_and_trim(kKeptCapacity);
      append_text_record(envelope, text);
      rendered_text = text.view();
    }
    // Each record with its rendered text; the text record has no value until one is needed.
    const std::pair<std::optional<std::string_view>, const json::JsonValue*> records[] = {
        {fixed_texts[0], fixed_records[0]},
        {fixed_texts[1], fixed_records[1]},
        {rendered_text, nullptr},
        {fixed_texts[2], fixed_records[2]}};
    for (const auto& entry : records) {
      const json::JsonValue* record = entry.second;
      auto written = hand_over_record(output, entry.first, [&](auto& put) {
        return record != nullptr ? write_compact_json(*record, put)
                                 : write_text_record_pieces(envelope, put);
      });
      if (!written) return end_after_write_failure(err, written.error());
    }
  }
}

}  // namespace kestrilon::translator
