// The event line and the four record lines it gives, as the end-to-end tests and the Windows
// console typist write them. Standard library only, so that a program without the test harness can
// include it.
#pragma once

#include <string>
#include <string_view>

namespace kestrilon::e2e {

/// The input line {"type":"event","envelope":"<envelope_source>"} (no line feed);
/// `envelope_source` is JSON string content, escapes and all.
inline std::string event_line(std::string_view envelope_source) {
  return std::string(R"({"type":"event","envelope":")").append(envelope_source).append("\"}");
}

/// The four record lines written for one event whose text record, escaped as the output
/// shows it, is `escaped_text` followed by the appended \r.
inline std::string records(std::string_view escaped_text) {
  return std::string("{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n{\"text\":\"")
      .append(escaped_text)
      .append("\\r\"}\n{\"commit\":true}\n");
}

}  // namespace kestrilon::e2e
