/*
 * Checks how a finding becomes one line of output, as a JSON object or as a GitHub workflow
 * command, and how a format is looked up by its name. Each row of the table holds one finding with
 * both expected lines, and a single loop renders it both ways, so the two forms are tested on the
 * same data. The rows go from plain findings through summaries to names that need escaping or are
 * not UTF-8.
 */
#include "translator/report_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrilon::translator {
namespace {

using namespace std::string_literals;

// Each kind and what a finding lacks, in the JSON form and as workflow commands; names and
// messages with every byte the forms escape.
TEST(ReportFormat, FindingLines) {
  // Both expectations include the closing line feed. An empty github text means that the finding
  // produces no workflow command at all.
  struct Row {
    Finding finding;
    std::string json;
    std::string github;
  };
  // A field left out of a finding shows the difference between the forms: JSON keeps input, line
  // and column and writes null, while a workflow command drops the property. The rule appears in
  // JSON only when set, and in the workflow command not at all. Designators must follow the order
  // in which Finding declares its fields. The raw strings use the delimiter j because some texts
  // contain a parenthesis followed by a quotation mark, which would end a plain raw string; the
  // line feed is a separate literal because \n is not an escape inside one.
  const Row rows[] = {
      {{.kind = FindingKind::Refused,
        .input = "a.jsonl",
        .line = 3,
        .column = 6,
        .message = "trailing comma"},
       R"j({"kind":"refused","input":"a.jsonl","line":3,"column":6,"message":"trailing comma"})j"
       "\n",
       "::error file=a.jsonl,line=3,col=6::trailing comma\n"},
      {{.kind = FindingKind::Refused,
        .line = 2,
        .message = "Windows stdin in console mode does not support non-UTF-16 input"},
       R"j({"kind":"refused","input":null,"line":2,"column":null,"message":"Windows stdin in console mode does not support non-UTF-16 input"})j"
       "\n",
       "::error line=2::Windows stdin in console mode does not support non-UTF-16 input\n"},
      {{.kind = FindingKind::PassedOver,
        .input = "b.jsonl",
        .line = 1,
        .column = 2,
        .rule = "name_misspelt",
        .message = R"j(not an event: "tpye" is no member; did you mean "type"?)j"},
       R"j({"kind":"passed_over","input":"b.jsonl","line":1,"column":2,"rule":"name_misspelt","message":"not an event: \"tpye\" is no member; did you mean \"type\"?"})j"
       "\n",
       "::error file=b.jsonl,line=1,col=2::not an event: \"tpye\" is no member; did you mean "
       "\"type\"?\n"},
      {{.kind = FindingKind::Unreadable,
        .input = "missing.jsonl",
        .message = "No such file or directory (os error 2)"},
       R"j({"kind":"unreadable","input":"missing.jsonl","line":null,"column":null,"message":"No such file or directory (os error 2)"})j"
       "\n",
       "::error file=missing.jsonl::No such file or directory (os error 2)\n"},
      {{.kind = FindingKind::NothingChecked, .message = "nothing checked: no FILE named"},
       R"j({"kind":"nothing_checked","input":null,"line":null,"column":null,"message":"nothing checked: no FILE named"})j"
       "\n",
       "::error::nothing checked: no FILE named\n"},
      // A summary: its counts before the message; as a workflow command only the run's own, a
      // notice.
      {{.kind = FindingKind::Summary,
        .input = "a.jsonl",
        .message = "3 lines read, 1 event, 1 passed over, 1 refused, 0 meant as events, 0 inputs "
                   "unreadable",
        .counts = {.lines_read = 3, .events = 1, .passed_over = 1, .refused = 1, .inputs = 1}},
       R"j({"kind":"summary","input":"a.jsonl","line":null,"column":null,"lines_read":3,"events":1,"passed_over":1,"refused":1,"meant_as_events":0,"inputs":1,"inputs_unreadable":0,"message":"3 lines read, 1 event, 1 passed over, 1 refused, 0 meant as events, 0 inputs unreadable"})j"
       "\n",
       ""},
      {{.kind = FindingKind::Summary,
        .message = "0 lines read, 0 events, 0 passed over, 0 refused, 0 meant as events, 2 inputs "
                   "unreadable",
        .counts = {.inputs = 2, .inputs_unreadable = 2},
        .covers_run = true},
       R"j({"kind":"summary","input":null,"line":null,"column":null,"lines_read":0,"events":0,"passed_over":0,"refused":0,"meant_as_events":0,"inputs":2,"inputs_unreadable":2,"message":"0 lines read, 0 events, 0 passed over, 0 refused, 0 meant as events, 2 inputs unreadable"})j"
       "\n",
       "::notice title=kestrilon summary::0 lines read, 0 events, 0 passed over, 0 refused, 0 "
       "meant as events, 2 inputs unreadable\n"},
      // The escapes: in the message %, CR and LF; in a property also : and ,.
      {{.kind = FindingKind::Refused,
        .input = "C:\\50%, odd\r\nname:2.jsonl",
        .line = 1,
        .column = 1,
        .message = "100%: a, b\r\nc\td"},
       R"j({"kind":"refused","input":"C:\\50%, odd\r\nname:2.jsonl","line":1,"column":1,"message":"100%: a, b\r\nc\td"})j"
       "\n",
       "::error file=C%3A\\50%25%2C odd%0D%0Aname%3A2.jsonl,line=1,col=1::100%25: a, "
       "b%0D%0Ac\td\n"},
      // JSON escapes the quotation mark, the backslash and every control byte, and nothing else.
      {{.kind = FindingKind::Unreadable,
        .input = "q\"\\\x01\x1f\x7f/\xc3\xa9.jsonl",
        .message = "x"},
       "{\"kind\":\"unreadable\",\"input\":\"q\\\"\\\\\\u0001\\u001f\x7f/\xc3\xa9.jsonl\","
       "\"line\":null,\"column\":null,\"message\":\"x\"}\n",
       "::error file=q\"\\\x01\x1f\x7f/\xc3\xa9.jsonl::x\n"},
      // A name that is not UTF-8: U+FFFD for each stray byte, and its bytes in base64.
      {{.kind = FindingKind::Refused,
        .input = "na\xefve\xff.jsonl",
        .line = 1,
        .column = 4,
        .message = "expected value"},
       "{\"kind\":\"refused\",\"input\":\"na\xef\xbf\xbdve\xef\xbf\xbd.jsonl\","
       "\"input_base64\":\"bmHvdmX/Lmpzb25s\",\"line\":1,\"column\":4,"
       "\"message\":\"expected value\"}\n",
       "::error file=na\xef\xbf\xbdve\xef\xbf\xbd.jsonl,line=1,col=4::expected value\n"},
      {{.kind = FindingKind::Unreadable, .input = "\xe2\x82", .message = "x"},
       "{\"kind\":\"unreadable\",\"input\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"input_base64\":\"4oI=\","
       "\"line\":null,\"column\":null,\"message\":\"x\"}\n",
       "::error file=\xef\xbf\xbd\xef\xbf\xbd::x\n"},
      {{.kind = FindingKind::Unreadable, .input = "\xff", .message = "x"},
       "{\"kind\":\"unreadable\",\"input\":\"\xef\xbf\xbd\",\"input_base64\":\"/w==\","
       "\"line\":null,\"column\":null,\"message\":\"x\"}\n",
       "::error file=\xef\xbf\xbd::x\n"},
  };
  // Escaping must not touch its own output: a colon in a property becomes %3A, not %253A. For
  // names that are not UTF-8, JSON adds the original bytes in base64, since U+FFFD alone would
  // lose them; the workflow command has only the replaced name. Those names are 12, 2 and 1 bytes
  // long, which covers each base64 ending: no padding, one = and two. The two bytes e2 82 start a
  // character that never ends, and each gets its own U+FFFD.
  for (const Row& row : rows) {
    // The JSON text differs from row to row, so it serves as the row's name when a check fails.
    SCOPED_TRACE(row.json);
    EXPECT_EQ(finding_line(ReportFormat::Json, row.finding), row.json);
    // For a summary this depends on covers_run: the summary of a single input gives an empty
    // string, and the one for the run gives a notice with a title.
    EXPECT_EQ(finding_line(ReportFormat::Github, row.finding), row.github);
  }
}

// Names are matched exactly, case included, and an unknown name gives no format instead of falling
// back to a default, so a caller has to handle the empty result.
TEST(ReportFormat, FormatNamed) {
  // Comparing an optional with a plain value holds only if it has a value and that value is equal,
  // so these lines also check that a format was found.
  EXPECT_EQ(format_named("text"), ReportFormat::Text);
  EXPECT_EQ(format_named("json"), ReportFormat::Json);
  EXPECT_EQ(format_named("github"), ReportFormat::Github);
  EXPECT_EQ(format_named("JSON"), std::nullopt);
  EXPECT_EQ(format_named(""), std::nullopt);
}

}  // namespace
}  // namespace kestrilon::translator
