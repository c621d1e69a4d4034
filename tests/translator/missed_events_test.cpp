/*
 * These tests pin down what a line check tells the user about JSON lines that look like events but
 * are not read as one, or are read differently by other readers. Two tables drive whole lines
 * through check_line by way of one helper, which folds the result into a single string: one table
 * expects a column and words, the other expects silence. A third test runs the same lines through
 * RecordReader and check_line and demands the same outcome. The last builds the findings by hand
 * and checks their words and rule names without reading a line.
 */
#include "translator/missed_events.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "reference/padded_copy.h"
#include "translator/record_reader.h"

namespace kestrilon::translator {
namespace {

// What --check says of a line besides refusing it: "" for nothing, else the 1-based column of the
// byte it points at and its words, as "<column>: <words>".
std::string missed_event_said(const std::string& line) {
  // A named local, declared before the result, so the bytes that were read outlive everything
  // built from them here.
  json::PaddedCopy copy(line);
  auto checked = check_line(copy.padded());
  // This word has no column and is not empty, so a row that is malformed JSON by mistake fails in
  // either table instead of passing as silence.
  if (!checked) return "refused";
  // Silence covers both a good event and a record of some other kind; this helper does not tell
  // them apart.
  if (!checked.value().missed) return "";
  // The offset counts bytes from 0, the column from 1. In {"type":"event","envelope":7} the quote
  // that opens "envelope" is byte 16, so the text begins "17: ". The MissedEventText is a
  // temporary, so its view is copied into a string before the statement ends.
  return std::to_string(checked.value().missed->offset + 1) + ": " +
         std::string(MissedEventText(*checked.value().missed).view());
}

// Each row fixes the place as well as the words, so a finding that points at the wrong member
// fails too. Rows with more than one fault also fix which finding wins, since a line gets one at
// most.
TEST(MissedEvents, NamesEachLineMeantAsAnEvent) {
  struct Row {
    std::string line;
    std::string said;
  };
  const std::string envelope = "not an event: \"envelope\" is ";
  // Loose means that only case or surrounding space differs: "Event", " event", a trailing newline
  // escape or a trailing U+3000. "events" is a different type and stays silent in the next test.
  // The U+3000 row is an ordinary literal because a raw one would keep its \x escapes as text.
  const std::string loose =
      "not an event: \"type\" is not exactly \"event\" (case and spaces count)";
  // Also expected where a name resembles "type" but correcting it would not give an event:
  // {"Type":"Event","envelope":"x"} gets these words at column 17, not the misspelling at column
  // 2.
  const std::string no_type = "not an event: \"envelope\" is a string but \"type\" is missing";
  const auto misspelt = [](const std::string& name, const std::string& meant) {
    return "not an event: member \"" + name + "\" plays no part (did you mean \"" + meant + "\"?)";
  };
  // Expected only when taking the first value instead of the last changes the outcome. With
  // "envelope":"x" and then "envelope":3, the first makes an event and the last does not, so the
  // second name is reported, at column 32. Where "type" is "event" twice and the envelopes are "a"
  // and "b", the harmless repeat is passed over and column 47 is given.
  const auto twice = [](const std::string& member) {
    return "ambiguous event: \"" + member +
           "\" is given twice; the last counts here, the first in some readers";
  };
  // The first element that is an event gives the column, whatever precedes it: in the second array
  // row the number and the plain object are skipped and the bracket at byte 14 gives 15.
  const std::string in_array =
      "not an event: an event object inside an array (each event stands on a line of its own)";
  const std::string in_string =
      "not an event: an event line inside a string (the line is encoded twice)";
  const Row rows[] = {
      // `type` is "event": the envelope's name, or `type`'s when it is missing.
      {R"({"type":"event","envelope":7})", "17: " + envelope + "a number, not a string"},
      {R"({"type":"event"})", "2: " + envelope + "missing"},
      {R"({"type":"event","id":3})", "2: " + envelope + "missing"},
      {R"({"type":"event","envelope":null})", "17: " + envelope + "null, not a string"},
      {R"({"type":"event","envelope":true})", "17: " + envelope + "true, not a string"},
      {R"({"type":"event","envelope":false})", "17: " + envelope + "false, not a string"},
      {R"({"type":"event","envelope":["x"]})", "17: " + envelope + "an array, not a string"},
      {R"({"type":"event","envelope":{"text":"x"}})",
       "17: " + envelope + "an object, not a string"},
      {R"({ "type" : "event" , "envelope" : -7e3 })", "22: " + envelope + "a number, not a string"},
      // A string envelope: its name when `type` is missing, `type`'s value when it is loose.
      {R"({"envelope":"hi"})", "2: " + no_type},
      {R"({"id":1,"envelope":"hi","kind":"event"})", "9: " + no_type},
      {R"({"tyyype":"event","envelope":"x"})", "19: " + no_type},
      {R"({"Type":"Event","envelope":"x"})", "17: " + no_type},
      {R"({"type":"Event","envelope":"hi"})", "9: " + loose},
      {R"({"type":" event","envelope":"hi"})", "9: " + loose},
      {R"({"envelope":"hi","type":"EVENT\n"})", "25: " + loose},
      {"{\"type\":\"event\xe3\x80\x80\",\"envelope\":\"hi\"}", "9: " + loose},
      // A name near the missing one, that would make an event: the name.
      {R"({"tpye":"event","envelope":"x"})", "2: " + misspelt("tpye", "type")},
      {R"({"Type":"event","envelope":"x"})", "2: " + misspelt("Type", "type")},
      {R"({"typ":"event","envelope":"x"})", "2: " + misspelt("typ", "type")},
      {R"({"types":"event","envelope":"x"})", "2: " + misspelt("types", "type")},
      {R"({"TYPE":"event","envelope":"x"})", "2: " + misspelt("TYPE", "type")},
      {R"({"\u0054ype":"event","envelope":"x"})", "2: " + misspelt("Type", "type")},
      {R"({"typ\"":"event","envelope":"x"})", "2: " + misspelt("typ\\\"", "type")},
      {R"({"type":"event","envlope":"hi"})", "17: " + misspelt("envlope", "envelope")},
      {R"({"type":"event","Envelope":"hi"})", "17: " + misspelt("Envelope", "envelope")},
      {R"({"type":"event","envelopes":"hi"})", "17: " + misspelt("envelopes", "envelope")},
      {R"({"type":"event","evnelope":"hi"})", "17: " + misspelt("evnelope", "envelope")},
      {R"({"envlope":"hi","tpye":"event"})", "2: " + misspelt("envlope", "envelope")},
      {R"({"tpye":"event","Type":"event","envelope":"x"})", "17: " + misspelt("Type", "type")},
      // A member given twice, when the reading where the first counts differs: the second name.
      {R"({"type":"event","envelope":"x","envelope":3})", "32: " + twice("envelope")},
      {R"({"type":"event","envelope":3,"envelope":"x"})", "30: " + twice("envelope")},
      {R"({"type":"event","envelope":"a","envelope":"b"})", "32: " + twice("envelope")},
      {R"({"type":"event","type":"event","envelope":"a","envelope":"b"})",
       "47: " + twice("envelope")},
      {R"({"type":"status","envelope":"x","type":"event"})", "33: " + twice("type")},
      {R"({"type":"event","envelope":"x","type":"Event"})", "32: " + twice("type")},
      {R"({"envelope":"a","type":"event","envelope":1})", "32: " + twice("envelope")},
      {R"({"type":"event","type":"x","envelope":"y","envelope":"z"})", "17: " + twice("type")},
      {R"({"type":"e","type":"event","envelope":"y","envelope":"z"})", "13: " + twice("type")},
      // An event inside an array: its opening bracket; inside a string: the string's quote.
      {R"([{"type":"event","envelope":"x"}])", "2: " + in_array},
      {R"([1, {"a":2},  { "type":"event","envelope":"x"}, {"type":"event","envelope":"y"}])",
       "15: " + in_array},
      {R"("{\"type\":\"event\",\"envelope\":\"x\"}")", "1: " + in_string},
      {R"(" {\"type\":\"event\",\"envelope\":\"x\"}\r\n")", "1: " + in_string},
      {R"("{\"envelope\":\"x\",\"type\":\"\u0065vent\"}")", "1: " + in_string},
  };
  // EXPECT lets the loop go on after a mismatch, so one run shows every failing row, each with its
  // line.
  for (const Row& row : rows) EXPECT_EQ(missed_event_said(row.line), row.said) << row.line;
}

TEST(MissedEvents, PassesOverOtherRecordsInSilence) {
  const std::string rows[] = {
      R"({"type":"event","envelope":"x"})",
      R"({"type":"event","envelope":"x","id":7,"Type":"y","envlope":3})",
      R"({"envelope":"x","type":"event"})",
      R"({"type":"status","ok":true})",
      R"({"type":"hello","source":"mail-bridge","version":3})",
      R"({"type":"heartbeat","at":1766200000.25,"seq":[1,2,3]})",
      R"({"kind":"event"})",
      R"({"kind":"event","payload":"x"})",
      R"({"type":"status","envelope":"x"})",
      R"({"type":"events","envelope":"x"})",
      R"({"type":null,"envelope":"x"})",
      R"({"type":["event"],"envelope":"x"})",
      R"({"type":"status","Type":"event","envelope":"x"})",
      R"({"type":"status","type":"status","envelope":"x"})",
      R"({"type":"event","type":"event","envelope":"x"})",
      R"({"type":"event","envelope":"x","envelope":"\u0078"})",
      R"({"type":"Event"})",
      R"({"Type":"event"})",
      R"({"tpye":"event","envelope":5})",
      R"({"envelope":5})",
      R"({"data":{"type":"event","envelope":5}})",
      R"({"data":{"type":"Event","envelope":"x"}})",
      R"({"data":{"tpye":"event","envelope":"x"}})",
      R"({"message":"{\"type\":\"event\",\"envelope\":\"x\"}"})",
      R"([[{"type":"event","envelope":"x"}]])",
      R"([{"type":"event","envelope":5},{"tpye":"event","envelope":"x"}])",
      R"(["type","event","envelope","x"])",
      R"("hello")",
      R"("{\"type\":\"Event\",\"envelope\":\"x\"}")",
      R"("{\"type\":\"event\",\"envelope\":\"x\"")",
      R"("\"{\\\"type\\\":\\\"event\\\",\\\"envelope\\\":\\\"x\\\"}\"")",
      R"("[{\"type\":\"event\",\"envelope\":\"x\"}]")",
      "{}",
      "[]",
      "\"\"",
      "1",
      "null",
  };
  // Since a refusal gives "refused", an empty result also shows that the row was accepted as JSON.
  for (const std::string& row : rows) EXPECT_EQ(missed_event_said(row), "") << row;
}

// check_line is the filter's reading with more noted: the same events, the same refusals.
TEST(MissedEvents, ReadsLinesAsTheFilterDoes) {
  // The rows mix events, other records, near misses and malformed lines. The last three nest 128,
  // 127 and 128 levels deep, counting the outer object or array, to compare the two readings
  // around that depth. The table does not say which rows should be refused, only that both
  // readings must agree.
  const std::string rows[] = {
      R"({"type":"event","envelope":"x"})",
      R"({"type":"ev\u0065nt","envelope":"a\nb"})",
      R"({"type":"event","envelope":5,"envelope":"y","nested":{"type":"x"}})",
      R"({"type":"event","envelope":"x","type":1})",
      R"({"type":"event","envelope":"x","envelope":{"a":"b"}})",
      R"({"type":"event\n","envelope":"x"})",
      R"({"type":"Event","envelope":"x"})",
      R"([{"type":"event","envelope":"x"}])",
      R"("{\"type\":\"event\",\"envelope\":\"x\"}")",
      R"({"type":"event",})",
      R"({"type":"event","envelope":"\ud800"})",
      R"({"tpye":"event","envelope":"x"}x)",
      R"([{"type":"event","envelope":"x"},])",
      "{\"type\":\"event\",\"envelope\":\"x\",\"deep\":" + std::string(127, '[') +
          std::string(127, ']') + "}",
      "{\"type\":\"event\",\"envelope\":\"x\",\"deep\":" + std::string(126, '[') +
          std::string(126, ']') + "}",
      "[" + std::string(127, '[') + std::string(127, ']') + "]",
  };
  for (const std::string& row : rows) {
    // Each reading gets its own copy, so nothing done to one buffer can affect the other result.
    json::PaddedCopy filtered(row);
    json::PaddedCopy checked(row);
    // A new RecordReader for each row carries nothing over from the row before. It is gone when
    // this statement ends; below, the result is asked only for its error or whether it holds an
    // event, not for the envelope's text.
    auto read = RecordReader().read(filtered.padded());
    auto check = check_line(checked.padded());
    // ASSERT rather than EXPECT, because the branches below take the error or the value from both
    // results, which makes sense only if both were refused or both accepted. A mismatch ends the
    // test at that row.
    ASSERT_EQ(static_cast<bool>(read), static_cast<bool>(check)) << row;
    if (!read) {
      EXPECT_EQ(read.error(), check.error()) << row;
    } else {
      // Only the verdict is compared. What check_line noted as missed has no counterpart in the
      // filter's result.
      EXPECT_EQ(read.value().has_value(), check.value().event) << row;
    }
  }
}

TEST(MissedEvents, SpellsEveryText) {
  struct TextRow {
    MissedEvent missed;
    std::string text;
  };
  // The envelope rows go through the value kinds that are not strings; Missing is the one whose
  // words do not end in "not a string". Fields a row does not name keep their defaults.
  const TextRow rows[] = {
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::Missing},
       "not an event: \"envelope\" is missing"},
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::Null},
       "not an event: \"envelope\" is null, not a string"},
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::True},
       "not an event: \"envelope\" is true, not a string"},
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::False},
       "not an event: \"envelope\" is false, not a string"},
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::Number},
       "not an event: \"envelope\" is a number, not a string"},
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::Array},
       "not an event: \"envelope\" is an array, not a string"},
      {{.kind = MissedEventKind::EnvelopeNotString, .offset = 0, .value = ValueKind::Object},
       "not an event: \"envelope\" is an object, not a string"},
      {{.kind = MissedEventKind::TypeMissing, .offset = 0},
       "not an event: \"envelope\" is a string but \"type\" is missing"},
      {{.kind = MissedEventKind::TypeNotExact, .offset = 0},
       "not an event: \"type\" is not exactly \"event\" (case and spaces count)"},
      {{.kind = MissedEventKind::NameMisspelt,
        .offset = 0,
        .member = EventMember::Envelope,
        .name = "e\tnv\x01\\ope"},
       "not an event: member \"e\\tnv\\u0001\\\\ope\" plays no part (did you mean \"envelope\"?)"},
      {{.kind = MissedEventKind::MemberRepeated, .offset = 0, .member = EventMember::Type},
       "ambiguous event: \"type\" is given twice; the last counts here, the first in some "
       "readers"},
      {{.kind = MissedEventKind::MemberRepeated, .offset = 0, .member = EventMember::Envelope},
       "ambiguous event: \"envelope\" is given twice; the last counts here, the first in some "
       "readers"},
      {{.kind = MissedEventKind::EventInArray, .offset = 0},
       "not an event: an event object inside an array (each event stands on a line of its own)"},
      {{.kind = MissedEventKind::EventInString, .offset = 0},
       "not an event: an event line inside a string (the line is encoded twice)"},
  };
  // And the rule each kind is named by in a finding.
  const std::pair<MissedEventKind, std::string_view> rules[] = {
      {MissedEventKind::EnvelopeNotString, "envelope_not_string"},
      {MissedEventKind::TypeMissing, "type_missing"},
      {MissedEventKind::TypeNotExact, "type_not_exact"},
      {MissedEventKind::NameMisspelt, "name_misspelt"},
      {MissedEventKind::MemberRepeated, "member_repeated"},
      {MissedEventKind::EventInArray, "event_in_array"},
      {MissedEventKind::EventInString, "event_in_string"},
  };
  // Once kMissedEventKindCount grows with a new kind, this stops compiling until the kind has a
  // rule name here. It counts rows, so list each kind once, and add the new kind's words to the
  // table above by hand.
  static_assert(std::size(rules) == kMissedEventKindCount);
  for (const auto& [kind, rule] : rules) EXPECT_EQ(rule_name(kind), rule);
  for (const TextRow& row : rows) {
    // The view is compared within the statement that creates the MissedEventText, while the text
    // it points to still exists.
    EXPECT_EQ(MissedEventText(row.missed).view(), row.text);
  }
}

}  // namespace
}  // namespace kestrilon::translator
