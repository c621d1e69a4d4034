#include "translator/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference/compact_json.h"
#include "reference/padded_copy.h"
#include "reference/parse_json.h"
#include "reference/value_records.h"
#include "translator/action_records.h"

namespace kestrilon::translator {
namespace {

using testing::compact_json;
using testing::event_envelope;
using testing::text_form;

std::string records_text(const std::vector<json::JsonValue>& records) {
  std::string text;
  for (const auto& record : records) text += compact_json(record) + "\n";
  return text;
}

// The record lines the program writes for an envelope the record reader selected, each rendered
// whole.
std::string emitted_text(std::string_view envelope_text) {
  std::string text;
  streams::GrowableBuffer rendered;
  event_mapping::emit(envelope_text, rendered, [&](const auto& record) {
    text += std::string(record.render()) + "\n";
    return true;
  });
  return text;
}

std::string event_output(const std::string& text_record) {
  return "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n" + text_record + "\n{\"commit\":true}\n";
}

// Both ways of reading a line (building the value, or keeping only the event members and writing
// the program's records) must give the records of the rules, on every line.
TEST(RecordReader, SelectsEventRecordsAndFlattensTheirText) {
  struct Row {
    std::string line;
    std::string expected;
  };
  const Row rows[] = {
      {R"({"type":"event","envelope":"Dear team,\r\nthe build is green.\t/ok","id":7})",
       event_output(R"({"text":"Dear team,  the build is green.\t/ok\r"})")},
      {R"({"type":"event","envelope":""})", event_output(R"({"text":"\r"})")},
      {R"({"type":"event","envelope":"\n"})", event_output(R"({"text":" \r"})")},
      {R"({"type":"event","envelope":"\n\r\r\n"})", event_output(R"({"text":"    \r"})")},
      {R"({"type":"event","envelope":" x "})", event_output(R"({"text":" x \r"})")},
      {R"({"type":"event","envelope":"q\"b\\ \u0001 \u00e9 \u2028 \u000b"})",
       event_output("{\"text\":\"q\\\"b\\\\ \\u0001 \xc3\xa9 \xe2\x80\xa8 \\u000b\\r\"}")},
      // Only carriage returns and line feeds are line breaks here.
      {R"({"type":"event","envelope":"\u000b\f\u0085\u2028\u2029"})",
       event_output("{\"text\":\"\\u000b\\f\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\\r\"}")},
      {R"({"envelope":"x","type":"event"})", event_output(R"({"text":"x\r"})")},
      {R"({"type":"other","type":"event","envelope":"x"})", event_output(R"({"text":"x\r"})")},
      {R"({"\u0074ype":"ev\u0065nt","envelope":"x"})", event_output(R"({"text":"x\r"})")},
      {R"({"type":"event","envelope":5,"envelope":"y","nested":{"type":"x"}})",
       event_output(R"({"text":"y\r"})")},
      {R"({"type":"event","type":"other","envelope":"x"})", ""},
      {R"({"type":"event","envelope":"x","type":1})", ""},
      {R"({"type":"event","envelope":"x","envelope":[]})", ""},
      {R"({"type":"event","envelope":"x","envelope":{"a":"b"}})", ""},
      {R"({"type":"Event","envelope":"x"})", ""},
      {R"({"type":"event ","envelope":"x"})", ""},
      {R"({"type":"event"})", ""},
      {R"({"type":"event","envelope":null})", ""},
      {R"({"type":"event","envelope":5})", ""},
      {R"({"type":"event","envelope":true})", ""},
      {R"({"type":["event"],"envelope":"x"})", ""},
      {R"({"kind":{"type":"event","envelope":"x"}})", ""},
      {"{\"type\":\"event\",\"deep\":" + std::string(126, '[') + std::string(126, ']') +
           ",\"envelope\":\"x\"}",
       event_output(R"({"text":"x\r"})")},
      {R"([{"type":"event","envelope":"x"}])", ""},
      {R"("event")", ""},
      {"42", ""},
      {"null", ""},
  };
  RecordReader reader;
  for (const Row& row : rows) {
    auto value = json::parse_json(row.line);
    ASSERT_TRUE(value) << row.line;
    EXPECT_EQ(records_text(testing::translate_record(value.value())), row.expected) << row.line;

    json::PaddedCopy bytes(row.line);
    auto scanned = reader.read(bytes.padded());
    ASSERT_TRUE(scanned) << row.line;
    std::string scanned_text = scanned.value() ? emitted_text(*scanned.value()) : std::string();
    EXPECT_EQ(scanned_text, row.expected) << "record reader: " << row.line;
  }
}

TEST(RecordReader, RefusesExactlyAsTheValueReaderDoes) {
  const std::string lines[] = {
      R"({"type":"event","envelope":"x",})",
      R"({"type":"event","envelope":"x"} 1)",
      R"({"type":"event","envelope":"\q"})",
      R"({"type":"event","envelope":"x","n":01})",
      R"({"type":"event","envelope":"x","n":1e400})",
      std::string(128, '[') + "]",
      // Containers inside members are read apart from the members themselves; the nesting limit
      // and every fault inside them still count.
      "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}",
      R"([{"a":1,}])",
      R"({"type":"event","envelope":"x","n":{"m":[1,{"k" 2}]}})",
      R"({"a":[{"b":"\ud800"}]})",
      "{\"type\":\"ev\tent\",\"envelope\":\"x\"}",
  };
  RecordReader reader;
  for (const std::string& line : lines) {
    auto value = json::parse_json(line);
    json::PaddedCopy bytes(line);
    auto scanned = reader.read(bytes.padded());
    ASSERT_FALSE(value) << line;
    ASSERT_FALSE(scanned) << line;
    EXPECT_EQ(scanned.error(), value.error()) << line;
  }
}

// Reads `line` with the record reader, which decodes in place, and with the value reader, which
// decodes into strings of its own: the same refusal at the same position, or the same envelope.
void expect_read_as_value_reader(RecordReader& reader, const std::string& line) {
  auto value = json::parse_json(line);
  json::PaddedCopy bytes(line);
  auto scanned = reader.read(bytes.padded());
  if (!value) {
    ASSERT_FALSE(scanned) << line;
    EXPECT_EQ(scanned.error(), value.error()) << line;
    return;
  }
  ASSERT_TRUE(scanned) << line;
  auto envelope = event_envelope(value.value());
  ASSERT_EQ(scanned.value().has_value(), envelope.has_value()) << line;
  if (envelope) {
    EXPECT_EQ(std::string(*scanned.value()), text_form(*envelope)) << line;
  }
}

// The record reader decodes member names and the `type` and `envelope` values over their own
// escaped bytes. Escapes of every kind after plain runs of every length up to past two 16-byte
// blocks must decode as the value reader decodes them, and a refusal inside or after such a name
// or value, with escaped line feeds before it, must still name the line and column of the
// original text.
TEST(RecordReader, DecodesInPlaceAsTheValueReaderDoes) {
  const std::string escapes[] = {
      "\\n",     "\\\"",    "\\\\",           "\\/",     "\\b",     "\\f", "\\r", "\\t",
      "\\u00e9", "\\u2603", "\\ud83d\\ude00", "\\u000a", "\xc3\xa9"};
  RecordReader reader;
  auto expect_same = [&](const std::string& line) { expect_read_as_value_reader(reader, line); };
  for (std::size_t run = 0; run <= 35; ++run) {
    for (const std::string& escape : escapes) {
      const std::string plain(run, 'p');
      const std::string text = plain + escape + plain + escape + escape + plain;
      expect_same(R"({"type":"event","envelope":")" + text + R"("})");
      expect_same(R"({"envelope":")" + text + R"(","type":"ev\u0065nt"})");
      // Refused inside the value being decoded, or after it.
      expect_same(R"({"type":"event","envelope":")" + text + R"(\q"})");
      expect_same(R"({"type":"event","envelope":")" + text + "\n" + plain + R"("})");
      expect_same(R"({"type":"event","envelope":")" + text);
      expect_same(R"({"type":")" + text + R"(","n":01})");
      expect_same(R"({"type":"\n)" + text + R"(\ud800"})");
      // Member names are decoded in place as well.
      expect_same(R"({")" + text + R"(\q":1})");
      expect_same(R"({")" + text + R"(":1,"n":01})");
      expect_same(R"({"\n)" + text + R"(":"event","type":"event","envelope":"x"})");
      // A \u escape takes four bytes whatever they are, a raw line feed among them.
      expect_same(R"({"type":"event","envelope":")" + text + "\\uAd\n8\"}");
      expect_same(R"({"type":"event","envelope":")" + text + "\\ud800\\u0\n00\"}");
    }
  }
}

// Escapes that follow each other at once are decoded one after the other with no plain run
// between them. A run of three, of every kind, at every offset around the 16- and 64-byte blocks,
// with a fault in place of each of them or after the run, must be read as the value reader
// reads it, also where the fault ends the text.
TEST(RecordReader, DecodesRunsOfEscapesInPlaceAsTheValueReaderDoes) {
  const std::string escapes[] = {"\\n",     "\\\\",    "\\\"",           "\\/",
                                 "\\u00e9", "\\u2603", "\\ud83d\\ude00", "\\u000A"};
  const std::string faults[] = {
      "\\q",             // no escape letter
      "\\u00g9",         // no hexadecimal digit
      "\\ude00",         // a trailing surrogate alone
      "\\ud83dx",        // a leading surrogate without its pair
      "\\ud83d\\n",      // ... followed by another escape
      "\\ud83d\\u0041",  // ... followed by no trailing surrogate
      "\x01",            // a raw control byte
      "\n",              // a raw line feed
  };
  // Where the text ends inside an escape: the line stops there.
  const std::string endings[] = {"\\", "\\u00", "\\ud83d", "\\ud83d\\", "\\ud83d\\ude0", ""};
  const std::size_t leads[] = {0,  1,  2,  13, 14, 15, 16, 17, 29, 30,
                               31, 32, 33, 59, 60, 61, 62, 63, 64, 65};
  RecordReader reader;
  const std::string head = R"({"type":"event","envelope":")";
  for (std::size_t lead : leads) {
    for (std::size_t first = 0; first < std::size(escapes); ++first) {
      std::string run[3];
      for (std::size_t i = 0; i < 3; ++i) run[i] = escapes[(first + i * 3) % std::size(escapes)];
      // Plain runs of the same length before and after, so that what follows the escapes is
      // scanned by whole blocks as well as byte by byte near the end of the line.
      const std::string plain(lead, 'p');
      const std::string tail(lead, 'q');
      expect_read_as_value_reader(reader, head + plain + run[0] + run[1] + run[2] + R"("})");
      expect_read_as_value_reader(reader, head + plain + run[0] + run[1] + run[2] + tail + "\"}");
      for (std::size_t at = 0; at <= 3; ++at) {
        std::string before = plain;
        for (std::size_t i = 0; i < at; ++i) before += run[i];
        std::string after;
        for (std::size_t i = at + 1; i < 3; ++i) after += run[i];
        for (const std::string& fault : faults) {
          expect_read_as_value_reader(reader, head + before + fault + after + tail + R"("})");
        }
        for (const std::string& ending : endings)
          expect_read_as_value_reader(reader, head + before + ending);
      }
    }
  }
}

// The envelope is written in the text record's form while it is read: every ASCII character as a
// \u escape and every one-letter escape, after plain runs of every length around a 16-byte block,
// must come out as the compact form writes the decoded, flattened text.
TEST(RecordReader, WritesTheEnvelopeInTheTextFormOfEveryEscape) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escapes;
  for (int byte = 0; byte < 0x80; ++byte) {
    escapes += std::string("\\u00") + kHex[byte >> 4] + kHex[byte & 0xF] + (byte % 3 ? "" : "p");
  }
  escapes += R"(\"\\\/\b\f\n\r\t\u00e9\u2028\ud83d\ude00\u000D\u000a\u0022\u005C)";
  RecordReader reader;
  for (std::size_t lead = 0; lead <= 33; ++lead) {
    const std::string plain(lead, 'p');
    expect_read_as_value_reader(
        reader, R"({"type":"event","envelope":")" + plain + escapes + plain + "\"}");
  }
}

}  // namespace
}  // namespace kestrilon::translator
