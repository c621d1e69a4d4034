/*
 * Turns one finding into the complete line of output that a machine-read format wants.
 * finding_line picks the format's builder, json_line or github_line, and each builds a string from
 * the finding alone, so calls share no state and may come in any order. Text from outside, such as
 * a file name or a message, goes through put_as_utf8 on its way into the line and is then escaped
 * as its format needs. An empty result means that the format has no line for that finding.
 */
#include "translator/report_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kernels/kernels.h"
#include "translator/string_escapes.h"

namespace kestrilon::translator {
namespace {

// Names are found by an enumerator's position, so both checks count from the last one. A member
// added after Github or Summary needs its name in the array, and the check must then name the new
// last member.
static_assert(kReportFormatNames.size() == static_cast<std::size_t>(ReportFormat::Github) + 1,
              "kReportFormatNames names every format");
static_assert(kFindingKindNames.size() == static_cast<std::size_t>(FindingKind::Summary) + 1,
              "kFindingKindNames names every kind");

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// `text` with each byte that is part of no well-formed UTF-8 sequence replaced by U+FFFD, handed
// to `put` in pieces.
template <class Put>
void put_as_utf8(std::string_view text, Put&& put) {
  // Each round passes on the well-formed prefix and replaces exactly one byte after it, so the
  // loop always advances. For "a", 0xFF, 0xFE, "b" the pieces are "a", U+FFFD, U+FFFD, "b".
  while (!text.empty()) {
    const std::size_t valid = kernels::valid_utf8_length(text);
    if (valid != 0) put(text.substr(0, valid));
    if (valid == text.size()) return;
    put(kReplacement);
    // One byte past the prefix is still within the text, as a wholly valid rest has returned
    // above.
    text.remove_prefix(valid + 1);
  }
}

void append_json_string(std::string& line, std::string_view text) {
  line += '"';
  put_as_utf8(text, [&](std::string_view piece) {
    put_escaped(piece, [&](std::string_view part) { line += part; });
  });
  line += '"';
}

// Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the other
// bytes of its group. Padding fills the last group: the single byte 0xFF gives "/w==", and 0xFF
// 0xFE gives "//4=".
void append_base64(std::string& line, std::string_view bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
        static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) line += kDigits[(group >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // One or two bytes are left here, placed at the top of the 24 bits with zeros below.
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  line += kDigits[(group >> 18) & 0x3F];
  line += kDigits[(group >> 12) & 0x3F];
  line += rest == 2 ? kDigits[(group >> 6) & 0x3F] : '=';
  line += '=';
}

void append_number_or_null(std::string& line, std::optional<std::uint64_t> number) {
  line += number ? std::to_string(*number) : "null";
}

std::string json_line(const Finding& finding) {
  std::string line = "{\"kind\":";
  append_json_string(line, kFindingKindNames[static_cast<std::size_t>(finding.kind)]);
  line += ",\"input\":";
  if (finding.input) {
    append_json_string(line, *finding.input);
    // The replacement above loses the original bytes, and two different names could look the same,
    // so the exact bytes are added only in that case.
    if (!kernels::is_valid_utf8(*finding.input)) {
      line += ",\"input_base64\":\"";
      append_base64(line, *finding.input);
      line += '"';
    }
  } else {
    line += "null";
  }
  line += ",\"line\":";
  append_number_or_null(line, finding.line);
  line += ",\"column\":";
  append_number_or_null(line, finding.column);
  if (finding.kind == FindingKind::PassedOver) {
    line += ",\"rule\":";
    append_json_string(line, finding.rule);
  }
  if (finding.kind == FindingKind::Summary) {
    const SummaryCounts& counts = finding.counts;
    // The array's order is the order in the line. Each name brings its own leading comma, which
    // works because "column" has always been written before.
    const std::pair<std::string_view, std::uint64_t> members[] = {
        {",\"lines_read\":", counts.lines_read},
        {",\"events\":", counts.events},
        {",\"passed_over\":", counts.passed_over},
        {",\"refused\":", counts.refused},
        {",\"meant_as_events\":", counts.meant_as_events},
        {",\"inputs\":", counts.inputs},
        {",\"inputs_unreadable\":", counts.inputs_unreadable}};
    for (const auto& [name, count] : members) line.append(name).append(std::to_string(count));
  }
  line += ",\"message\":";
  append_json_string(line, finding.message);
  line += "}\n";
  return line;
}

// The escapes of a workflow command: those of its message, and in a property also the two bytes
// that end a property's name and value.
void append_escaped_command_text(std::string& line, std::string_view text, bool property) {
  // Going byte by byte is sound in UTF-8, where no byte of a multi-byte character equals an ASCII
  // one. Each byte is escaped once, so an added "%" is not escaped again: "a%,b" becomes
  // "a%25%2Cb" in a property and "a%25,b" in a message.
  put_as_utf8(text, [&](std::string_view piece) {
    for (const char byte : piece) {
      switch (byte) {
        case '%':
          line += "%25";
          break;
        case '\r':
          line += "%0D";
          break;
        case '\n':
          line += "%0A";
          break;
        case ':':
          line += property ? "%3A" : ":";
          break;
        case ',':
          line += property ? "%2C" : ",";
          break;
        default:
          line += byte;
      }
    }
  });
}

std::string github_line(const Finding& finding) {
  // A summary is no fault in a file: the run's own is one notice of the run, and each input's
  // would only crowd the annotations, which a run shows few of.
  if (finding.kind == FindingKind::Summary) {
    if (!finding.covers_run) return {};
    std::string line = "::notice title=kestrilon summary::";
    append_escaped_command_text(line, finding.message, false);
    line += '\n';
    return line;
  }
  std::string line = "::error";
  // A space parts the command from its first property and commas part the rest, whichever property
  // comes first: with only a line and a column, "::error line=3,col=7::".
  char separator = ' ';
  const auto property = [&](std::string_view name, std::string_view value) {
    line += separator;
    separator = ',';
    line.append(name).append("=");
    append_escaped_command_text(line, value, true);
  };
  if (finding.input) property("file", *finding.input);
  if (finding.line) property("line", std::to_string(*finding.line));
  if (finding.column) property("col", std::to_string(*finding.column));
  line += "::";
  append_escaped_command_text(line, finding.message, false);
  line += '\n';
  return line;
}

}  // namespace

std::string finding_line(ReportFormat format, const Finding& finding) {
  switch (format) {
    case ReportFormat::Json:
      return json_line(finding);
    case ReportFormat::Github:
      return github_line(finding);
    case ReportFormat::Text:
      break;
  }
  // The text form is the notices' (translator/notices.h), written on the error stream.
  return {};
}

}  // namespace kestrilon::translator
