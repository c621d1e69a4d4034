// What the simdjson peers share: the reading and trimming of lines, their notices, and the four
// records of an event and their output. Header-only, for the peers alone.
#pragma once

#include <string>
#include <string_view>

#include "line_input.h"

namespace kestrilon::bench {

inline constexpr std::string_view kKeyRecord = "{\"key\":\"ctrl+s\"}\n";
inline constexpr std::string_view kDelayRecord = "{\"delay_ms\":50}\n";
inline constexpr std::string_view kCommitRecord = "{\"commit\":true}\n";

inline bool is_ascii_white_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

/// The line without ASCII white space at either end.
inline std::string_view trim(std::string_view line) {
  while (!line.empty() && is_ascii_white_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_ascii_white_space(line.back())) line.remove_suffix(1);
  return line;
}

/// Reads standard input as for_each_line does and calls `handle(text, room)` for every line that
/// is not blank: `text` is the line without the carriage return before its line feed and without
/// ASCII white space at either end, `room` the number of bytes readable from its first byte on.
template <typename Handle>
int for_each_trimmed_line(std::size_t padding, Handle handle) {
  return for_each_line(padding, [&](std::string_view line, std::size_t room) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view text = trim(line);
    if (text.empty()) return true;
    return handle(text, room - static_cast<std::size_t>(text.data() - line.data()));
  });
}

/// One notice line on standard error: `who`, a colon, the parser's message.
inline void write_notice(std::string_view who, std::string_view message, std::string& notice) {
  notice.assign(who).append(": ").append(message).append("\n");
  write_all(2, notice);
}

/// `{"text":"`, the envelope with CR and LF as spaces and the escapes of the output form, `\r"}`.
inline void build_text_record(std::string_view envelope, std::string& record) {
  static constexpr char kHex[] = "0123456789abcdef";
  record.assign("{\"text\":\"");
  std::size_t plain = 0;
  for (std::size_t i = 0; i < envelope.size(); ++i) {
    const auto byte = static_cast<unsigned char>(envelope[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    record.append(envelope, plain, i - plain);
    plain = i + 1;
    switch (byte) {
      case '"':
        record.append("\\\"");
        break;
      case '\\':
        record.append("\\\\");
        break;
      case '\r':
      case '\n':
        record.push_back(' ');
        break;
      case '\b':
        record.append("\\b");
        break;
      case '\t':
        record.append("\\t");
        break;
      case '\f':
        record.append("\\f");
        break;
      default:
        record.append("\\u00");
        record.push_back(kHex[byte >> 4]);
        record.push_back(kHex[byte & 0xF]);
    }
  }
  record.append(envelope, plain, envelope.size() - plain);
  record.append("\\r\"}\n");
}

/// The four records of an event, one write each; false once the output fails.
inline bool write_event_records(std::string_view envelope, std::string& text_record) {
  build_text_record(envelope, text_record);
  return write_all(1, kKeyRecord) && write_all(1, kDelayRecord) && write_all(1, text_record) &&
         write_all(1, kCommitRecord);
}

}  // namespace kestrilon::bench
