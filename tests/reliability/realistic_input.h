// The input that the reliability suites run again and again with a fault at each point in turn:
// events short, escaped and long (a record beyond the 1024-byte output buffer), other records, a
// blank line, unparseable lines, a line that is not UTF-8, one led by Unicode white space, and a
// last line without a line feed.
#pragma once

#include <string>
#include <string_view>

#include "event_lines.h"

namespace kestrilon::reliability {

/// The realistic input, with `more_lines` (each ended by a line feed) put in before its last line.
inline std::string realistic_input(std::string_view more_lines = {}) {
  const auto event = e2e::event_line;
  std::string long_envelope;
  while (long_envelope.size() < 3000)
    long_envelope += "x\\r\\n\\\"\\\\\xC3\xA9\\t\\u0001\xF0\x9F\x98\x80/";
  return event("Dear team,\\nthe build is green.\\t/ok") + "\n" +
         R"({"type":"status","envelope":"ignored"})" + "\n\n" +
         event("Caf\\u00e9 \\\"Au Lait\\\" \\ud83d\\ude00 at 10\\r\\nthen standup") + "\r\n" +
         "[1,\n" + event(long_envelope) + "\n" + "\xFF\xFE not text\n" +
         "\xC2\xA0 {\"envelope\":\"x\",\"type\":\"event\"}  \n" +
         R"({"type":"event","envelope":5})" + "\n" + "  {\"a\" 1}\n" +
         R"({"a":[1,2.5,-3,{"b":null}],"type":"event","envelope":"nested"})" + "\n" +
         std::string(more_lines) + event("last line without a line feed");
}

}  // namespace kestrilon::reliability
