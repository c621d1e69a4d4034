// The program seen from outside: which lines become records, which are passed over, and
// which are reported, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"

namespace kestrilon::e2e {
namespace {

using e2e::PrintTo;

// In a raw string the backslashes reach the program as they stand, so \r, \n and \t here are JSON
// escapes and the whole event is one physical line. It carries no line feed of its own: a test
// that uses it has to add one, which lets the short-read test send the line end in a separate
// step.
constexpr const char* worked_example_line =
    R"({"type":"event","envelope":"Dear team,\r\nthe build is green.\t/ok","id":7})";
// In these ordinary literals \\t and \\r are two characters of output. The envelope's \r and \n
// became one space each, hence two spaces after "team,"; its tab stays and is written as the
// escape \t; the slash is bare; and a closing \r ends the text. One event thus gives four lines,
// the number the gates in the Interaction tests count on.
constexpr const char* worked_example_output =
    "{\"key\":\"ctrl+s\"}\n"
    "{\"delay_ms\":50}\n"
    "{\"text\":\"Dear team,  the build is green.\\t/ok\\r\"}\n"
    "{\"commit\":true}\n";

// The worked example must come out identical whether the streams are pipes or files.
class WorkedExample : public testing::TestWithParam<std::tuple<StreamKind, StreamKind>> {};

// The parameter is a pair, standard input's kind first and standard output's second. Standard
// error keeps the default of RunOptions and must stay empty in each combination.
TEST_P(WorkedExample, WritesTheFourRecordsExactly) {
  RunOptions options;
  options.stdin_kind = std::get<0>(GetParam());
  options.stdout_kind = std::get<1>(GetParam());
  const RunResult result = run_with_input(std::string(worked_example_line) + "\n", options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, worked_example_output));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// Combine pairs each input kind with each output kind, 2 x 2 = 4 runs. The generator joins the two
// kind names with "To", which keeps the four test names distinct; GoogleTest requires that, and
// allows only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(
    Streams, WorkedExample,
    testing::Combine(testing::Values(StreamKind::Pipe, StreamKind::File),
                     testing::Values(StreamKind::Pipe, StreamKind::File)),
    [](const testing::TestParamInfo<std::tuple<StreamKind, StreamKind>>& case_info) {
      return stream_kind_name(std::get<0>(case_info.param)) + "To" +
             stream_kind_name(std::get<1>(case_info.param));
    });

// The name becomes part of the GoogleTest test name, so it must be unique within its instantiation
// and free of spaces and punctuation. The same holds for the other case structs below.
struct QuietCase {
  const char* name;
  // Filled from a C string literal, so the text would end at a raw NUL byte. To carry one, a case
  // would need a std::string built with an explicit length.
  std::string input;
};

// Inputs that must produce nothing at all: no record, no notice, status 0.
class QuietInput : public testing::TestWithParam<QuietCase> {};

// The three checks belong together: an empty output alone would also fit a line that was rejected,
// and only the empty error stream shows that the line was passed over.
TEST_P(QuietInput, WritesNothing) {
  const RunResult result = run_with_input(GetParam().input);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, ""));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// Three kinds of line stay silent here: lines with nothing left after trimming, valid JSON that is
// not an object, and objects without both a type of exactly "event" and a string envelope. A
// repeated name takes its last value, so LastTypeCounts ends up as "other". StringAtTop is a JSON
// string that merely contains the text of an event; it must not be parsed a second time.
INSTANTIATE_TEST_SUITE_P(
    Lines, QuietInput,
    testing::Values(
        QuietCase{"Empty", ""}, QuietCase{"BlankLines", "\n\n   \t"},
        QuietCase{"CarriageReturns", "\r\n\r\r\n\r"},
        QuietCase{"UnicodeWhiteSpaceOnly",
                  "\xC2\x85\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xAF\n"
                  "\xE2\x81\x9F\xE3\x80\x80\x0B\x0C\n"},
        QuietCase{"Number", "5\n"}, QuietCase{"EmptyObject", "{}\n"},
        QuietCase{"ArrayHoldingAnEvent", "[{\"type\":\"event\",\"envelope\":\"x\"}]\n"},
        QuietCase{"TypeInOtherCase", "{\"type\":\"Event\",\"envelope\":\"x\"}\n"},
        QuietCase{"TypeWithSpace", "{\"type\":\"event \",\"envelope\":\"x\"}\n"},
        QuietCase{"NoEnvelope", "{\"type\":\"event\"}\n"},
        QuietCase{"NullEnvelope", "{\"type\":\"event\",\"envelope\":null}\n"},
        QuietCase{"NumberEnvelope", "{\"type\":\"event\",\"envelope\":5}\n"},
        QuietCase{"LastTypeCounts", "{\"type\":\"event\",\"type\":\"other\",\"envelope\":\"x\"}\n"},
        QuietCase{"StringAtTop", "\"{\\\"type\\\":\\\"event\\\",\\\"envelope\\\":\\\"x\\\"}\"\n"}),
    [](const testing::TestParamInfo<QuietCase>& case_info) { return case_info.param.name; });

struct EventCase {
  const char* name;
  std::string input;
  // Expected standard output in full, four lines for each event in the input, so an extra or
  // missing record fails the case as surely as a wrong text.
  std::string output;
};

// Event records, with the line ends and white space around them that must not matter, and
// the escapes of the text record.
class EventInput : public testing::TestWithParam<EventCase> {};

TEST_P(EventInput, WritesTheRecords) {
  const RunResult result = run_with_input(GetParam().input);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, GetParam().output));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// These cases vary only what surrounds the JSON. A final line counts without its line feed,
// several carriage returns before a line feed go with the trimming, and the blank line in
// SeveralLines adds nothing between the two groups of records. Multi-byte spaces must be removed
// whole, since a leftover byte would make the line invalid JSON.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, EventInput,
    testing::Values(
        EventCase{"CarriageReturnLineFeed", event_line("x") + "\r\n", records("x")},
        EventCase{"LastLineWithoutLineFeed", event_line("x"), records("x")},
        EventCase{"LastLineEndingInCarriageReturn", event_line("x") + "\r", records("x")},
        EventCase{"TwoCarriageReturns", event_line("x") + "\r\r\n", records("x")},
        EventCase{"SeveralLines", event_line("a") + "\r\n\n" + event_line("b"),
                  records("a") + records("b")},
        EventCase{"NoBreakSpaces", "\xC2\xA0" + event_line("x") + "\xC2\xA0\n", records("x")},
        EventCase{"IdeographicSpaces", "\xE3\x80\x80" + event_line("x") + "\xE3\x80\x80\n",
                  records("x")},
        EventCase{"MixedWhiteSpace",
                  "\t \xE2\x80\xA8\xE2\x80\x80" + event_line("x") + "\xE2\x80\x89\x0C\r\n",
                  records("x")}),
    [](const testing::TestParamInfo<EventCase>& case_info) { return case_info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Texts, EventInput,
    testing::Values(
        EventCase{"EmptyEnvelope", event_line("") + "\n", records("")},
        EventCase{"LineFeed", event_line("\\n") + "\n", records(" ")},
        EventCase{"LineBreaksEachBecomeASpace", event_line("a\\r\\n\\n\\rb") + "\n",
                  records("a    b")},
        EventCase{"SpacesKept", event_line(" x ") + "\n", records(" x ")},
        EventCase{"QuoteAndBackslash", event_line("\\\"\\\\") + "\n", records("\\\"\\\\")},
        EventCase{"ShortEscapes", event_line("\\b\\f\\t\\/") + "\n", records("\\b\\f\\t/")},
        EventCase{"OtherControls", event_line("\\u0000\\u0001\\u000b\\u001f") + "\n",
                  records("\\u0000\\u0001\\u000b\\u001f")},
        EventCase{"UnescapedAbove0x1F",
                  event_line("\\u007f\\u00e9\\u2028\\u0085\\ud83d\\ude00") + "\n",
                  records("\x7F\xC3\xA9\xE2\x80\xA8\xC2\x85\xF0\x9F\x98\x80")},
        EventCase{"RawMultiByte", event_line("caf\xC3\xA9 \xE2\x82\xAC") + "\n",
                  records("caf\xC3\xA9 \xE2\x82\xAC")},
        EventCase{"MembersInAnyOrder", "{\"envelope\":\"x\",\"type\":\"event\"}\n", records("x")},
        EventCase{"LastOfARepeatedName",
                  "{\"type\":\"other\",\"type\":\"event\",\"envelope\":\"x\"}\n", records("x")},
        EventCase{"EscapedNames", "{\"\\u0074ype\":\"ev\\u0065nt\",\"envelope\":\"x\"}\n",
                  records("x")},
        EventCase{"OtherMembersIgnored",
                  "{\"a\":[1,{\"b\":null}],\"type\":\"event\",\"n\":-1.5e3,"
                  "\"envelope\":\"x\",\"z\":true}\n",
                  records("x")}),
    [](const testing::TestParamInfo<EventCase>& case_info) { return case_info.param.name; });

struct NoticeCase {
  const char* name;
  // Holds no line feed, because the test adds it. One inside would split the case into two input
  // lines and upset the single expected notice.
  std::string line;
  // Only the reader's message with its position; notice() supplies the rest of the line that is
  // compared.
  const char* text;
};

// A rejected line is reported with the reader's words and a column counted in the trimmed
// text; the event lines around it are handled as usual.
class RejectedLine : public testing::TestWithParam<NoticeCase> {};

// The event before shows that output already made survives the bad line, and the event after shows
// that reading resumes at the next line feed with no state left over, for instance from an open
// string or list. The status stays 0, as a rejected line is no failure without --check.
TEST_P(RejectedLine, IsReportedBetweenTwoEvents) {
  const RunResult result =
      run_with_input(event_line("a") + "\n" + GetParam().line + "\n" + event_line("b") + "\n");
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("a") + records("b")));
  EXPECT_TRUE(same_bytes(result.err, notice(GetParam().text)));
}

// Columns start at 1 and count bytes: in ["é",] the é takes columns 3 and 4, which puts the
// closing bracket at 7. When the text ends too early, the column is that of its last byte, so tru
// gives 3 while trux gives 4, the wrong letter. Some literals are split after a \x escape because
// C++ would otherwise read a following 1 or b as another hex digit. NumberTooLarge is a complete
// event apart from its last member, and still yields no record: the whole line has to parse first.
INSTANTIATE_TEST_SUITE_P(
    Texts, RejectedLine,
    testing::Values(
        NoticeCase{"ByteOrderMarkIsNotTrimmed", "\xEF\xBB\xBF" + event_line("x"),
                   "expected value at line 1 column 1"},
        NoticeCase{"ColumnAfterTrimmedSpaces", "   {",
                   "EOF while parsing an object at line 1 column 1"},
        NoticeCase{"TrailingCommaAfterTrimming", "  [1,]", "trailing comma at line 1 column 4"},
        NoticeCase{"ColumnAfterTrimmedIdeographicSpace", "\xE3\x80\x80[1 2]",
                   "expected `,` or `]` at line 1 column 4"},
        NoticeCase{"NoBreakSpaceBetweenTokens",
                   "{\"a\":\xC2\xA0"
                   "1}",
                   "expected value at line 1 column 6"},
        NoticeCase{"NoBreakSpaceAfterValue", "[1]\xC2\xA0x",
                   "trailing characters at line 1 column 4"},
        NoticeCase{"OpenList", "[", "EOF while parsing a list at line 1 column 1"},
        NoticeCase{"ColonMissing", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        NoticeCase{"ObjectSeparatorMissing", "{\"a\":1 \"b\":2}",
                   "expected `,` or `}` at line 1 column 8"},
        NoticeCase{"KeyNotString", "{1:2}", "key must be a string at line 1 column 2"},
        NoticeCase{"TrailingCharacters", "{\"a\":1}x", "trailing characters at line 1 column 8"},
        NoticeCase{"MisspeltLiteral", "trux", "expected ident at line 1 column 4"},
        NoticeCase{"CutLiteral", "tru", "EOF while parsing a value at line 1 column 3"},
        NoticeCase{"OpenString", "\"abc", "EOF while parsing a string at line 1 column 4"},
        NoticeCase{"TabInString", "\"a\tb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                   "column 3"},
        NoticeCase{"ControlInEnvelope",
                   "{\"type\":\"event\",\"envelope\":\"a\x01"
                   "b\"}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                   "column 30"},
        NoticeCase{"InvalidEscape", "\"\\x\"", "invalid escape at line 1 column 3"},
        NoticeCase{"InvalidHexDigit", "\"\\u12G4\"", "invalid escape at line 1 column 7"},
        NoticeCase{"SurrogatePairCut", "\"\\ud800x\"",
                   "unexpected end of hex escape at line 1 column 8"},
        NoticeCase{"SurrogatePairWrong", "\"\\ud800\\u0041\"",
                   "lone leading surrogate in hex escape at line 1 column 13"},
        NoticeCase{"NestingTooDeep", std::string(129, '['),
                   "recursion limit exceeded at line 1 column 128"},
        NoticeCase{"ColumnsCountBytes", "[\"\xC3\xA9\",]", "trailing comma at line 1 column 7"},
        NoticeCase{"LeadingZero", "   01", "invalid number at line 1 column 2"},
        NoticeCase{"LoneMinus", "-", "EOF while parsing a value at line 1 column 1"},
        NoticeCase{"NumberTooLarge", "{\"type\":\"event\",\"envelope\":\"x\",\"n\":1e400}",
                   "number out of range at line 1 column 40"},
        NoticeCase{"ExponentTooLong", "1e99999999999", "number out of range at line 1 column 12"}),
    [](const testing::TestParamInfo<NoticeCase>& case_info) { return case_info.param.name; });

TEST(RejectedLines, EachGetsItsOwnNoticeInOrder) {
  const RunResult result = run_with_input("{\n" + event_line("a") + "\n[1,]\n\n  x\n");
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("a")));
  EXPECT_TRUE(same_bytes(result.err, notice("EOF while parsing an object at line 1 column 1") +
                                         notice("trailing comma at line 1 column 4") +
                                         notice("expected value at line 1 column 1")));
}

// Records and notices must reach their readers while the input is still open: the next step
// of the input is only written once the previous line's output has arrived.
TEST(Interaction, EveryRecordAndNoticeArrivesBeforeTheNextLine) {
  RunOptions options;
  // An event makes four output lines, so the bad line waits for 4 and the last step for 8, four
  // from each event. That last step sends no bytes; it keeps the input open until the second
  // event's records have come, since closing earlier would let a flush at end of input pass for a
  // prompt one.
  options.input = {
      FeedStep{event_line("a") + "\n"},
      FeedStep{"{\n", 1, Gate{GateKind::StdoutLines, 4}},
      FeedStep{event_line("b") + "\n", 1, Gate{GateKind::StderrLines, 1}},
      FeedStep{"", 1, Gate{GateKind::StdoutLines, 8}},
  };
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  // This is the check that proves the timing. A program that held its output back until the input
  // closed could still produce the right bytes in the end, and the comparisons below would not
  // notice.
  EXPECT_EQ(result.gates_met, (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(same_bytes(result.out, records("a") + records("b")));
  EXPECT_TRUE(same_bytes(result.err, notice("EOF while parsing an object at line 1 column 1")));
}

// Lines that arrive in many small reads, a multi-byte character split between two of them,
// and a line feed that comes on its own.
TEST(Interaction, LinesGatheredAcrossShortReads) {
  RunOptions options;
  const std::string first = worked_example_line;
  // One step per byte, with a short pause after the other, so that the program is likely to see
  // the line in many pieces and must join them before parsing.
  for (const char c : first) {
    options.input.push_back(FeedStep{std::string(1, c), 1, Gate{}, std::chrono::milliseconds(1)});
  }
  // The leading line feed ends the worked example and arrives together with the start of the next
  // event, so bytes after a line feed must be kept for the following line. The step stops after
  // C3, the first of the two bytes of é; checking UTF-8 on each read instead of each whole line
  // would refuse it.
  options.input.push_back(FeedStep{"\n{\"type\":\"event\",\"envelope\":\"caf\xC3", 1, Gate{},
                                   std::chrono::milliseconds(20)});
  options.input.push_back(FeedStep{"\xA9\"}", 1, Gate{}, std::chrono::milliseconds(20)});
  // The line feed comes alone after a complete JSON object, so it must end the line already
  // gathered and not start a new one.
  options.input.push_back(FeedStep{"\n", 1, Gate{}, std::chrono::milliseconds(20)});
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, std::string(worked_example_output) + records("caf\xC3\xA9")));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// Arguments other than the words of the options change nothing, wherever they stand, and so do
// words that only look like them.
TEST(Arguments, OthersAreIgnored) {
  RunOptions options;
  options.command = command_under_test();
  // Options match as whole words, with case counted: neither --HELP nor the joined -hV asks for
  // help, and --check=yes does not suppress the records. The file name is not opened in place of
  // standard input. Appending to command_under_test() keeps the program itself at the front of the
  // command.
  options.command.insert(options.command.end(),
                         {"-v", "input.jsonl", "--", "--HELP", "-hV", "--help=1", "help", "", "-nV",
                          "--check=yes", "--line-numbers", "-N", "check"});
  const RunResult result = run_with_input(event_line("x") + "\n", options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("x")));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// A Windows user asks a console program for help with /?: the Windows build takes it for --help,
// and elsewhere it is an argument like any other.
TEST(Arguments, SlashQuestionMarkIsHelpOnWindows) {
  RunOptions options;
  options.command = command_under_test();
  options.command.push_back("/?");
  // The event is supplied on both platforms, because where /? is an ordinary argument its records
  // are the proof that it was ignored.
  const RunResult result = run_with_input(event_line("x") + "\n", options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.err, ""));
  if (on_windows()) {
    EXPECT_TRUE(result.out.starts_with("Usage: kestrilon")) << result.out;
  } else {
    EXPECT_TRUE(same_bytes(result.out, records("x")));
  }
}

// The options for a producer's author: with --line-number each notice names the input line, every
// line read counted, blank and invalid ones too, and the byte column in it as read; --check writes
// no record, numbers its notices the same way and says with its status whether a line was refused.
TEST(Arguments, NumberedNoticesAndCheckOnly) {
  // Eight lines: a valid non-event, a blank, a trailing comma after two spaces, event x, an object
  // cut short after a no-break space, bytes that are not UTF-8, event y, and a bad escape after a
  // tab with no final line feed. Four are refused, two are events and two are silent.
  const std::string input = "{\"a\":1}\n\n  [1,]\r\n" + event_line("x") +
                            "\n\xc2\xa0{\"x\":\nab\xff\n" + event_line("y") +
                            "\n\t{\"type\":\"event\",\"envelope\":\"\\q\"}";
  // This local string hides the helper function notice() for the rest of the test, so the expected
  // lines are put together by hand from the prefix.
  const std::string notice = "kestrilon: skipping unparseable line: ";
  const std::string plain_err = notice + "trailing comma at line 1 column 4\n" + notice +
                                "EOF while parsing a value at line 1 column 5\n" + notice +
                                "stream did not contain valid UTF-8\n" + notice +
                                "invalid escape at line 1 column 30\n";
  const std::string numbered_err = notice + "trailing comma at line 3 column 6\n" + notice +
                                   "EOF while parsing a value at line 5 column 7\n" + notice +
                                   "stream did not contain valid UTF-8 at line 6 column 3\n" +
                                   notice + "invalid escape at line 8 column 31\n";
  struct Row {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string out;
    std::string err;
  };
  // The same input runs with each spelling, so the rows differ only in what the options change.
  // --check numbers its notices with or without --line-number and turns the status to 1 when a
  // line is refused; the last row shows status 0 and silence when none is, even though its input
  // holds an event.
  const Row rows[] = {
      {{}, input, 0, records("x") + records("y"), plain_err},
      {{"-n"}, input, 0, records("x") + records("y"), numbered_err},
      {{"--line-number"}, input, 0, records("x") + records("y"), numbered_err},
      {{"--check"}, input, 1, "", numbered_err},
      {{"--check", "--line-number"}, input, 1, "", numbered_err},
      {{"--check"}, "{\"a\":1}\n" + event_line("x") + "\n\n", 0, "", ""},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.command = command_under_test();
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    const RunResult result = run_with_input(row.input, options);
    // The rows share one test, and EXPECT lets the loop go on after a mismatch, so the arguments
    // are printed to tell which row failed.
    EXPECT_TRUE(exited_with(result, row.status)) << testing::PrintToString(row.arguments);
    EXPECT_TRUE(same_bytes(result.out, row.out)) << testing::PrintToString(row.arguments);
    EXPECT_TRUE(same_bytes(result.err, row.err)) << testing::PrintToString(row.arguments);
  }
}

struct InformationCase {
  const char* name;
  std::vector<std::string> arguments;
  bool help;  // else the version
};

// The macro must expand to a string literal, as it is joined to its neighbours by literal
// concatenation at compile time.
const std::string version_line = "kestrilon " KESTRILON_E2E_VERSION "\n";

// --help and --version answer at once, wherever they stand, without waiting for input: the event
// line is fed only after the program has ended. The first of them wins.
class Information : public testing::TestWithParam<InformationCase> {};

TEST_P(Information, AnswersWithoutReadingInput) {
  RunOptions options;
  options.command = command_under_test();
  options.command.insert(options.command.end(), GetParam().arguments.begin(),
                         GetParam().arguments.end());
  // The gate opens only when the program has exited. A program that tried to read a line first
  // would wait for input that is held back until its own end, and the time limit below is there to
  // stop such a run.
  options.input.push_back(FeedStep{event_line("x") + "\n", 1, Gate{GateKind::ChildExited, 0}});
  options.timeout = std::chrono::milliseconds(10000);
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.err, ""));
  if (GetParam().help) {
    EXPECT_TRUE(
        result.out.starts_with("Usage: kestrilon [--line-number] [--summary] < events.jsonl"))
        << result.out;
    EXPECT_NE(result.out.find("kestrilon --check [OPTION...] [--] [FILE...]"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("-V, --version"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("-n, --line-number"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("--check"), std::string::npos) << result.out;
    // It fits a terminal of 80 columns with the cursor's column to spare.
    std::size_t start = 0;
    // Each turn measures one line without its line feed, in bytes. Text after the last line feed
    // would escape the loop; the check that the output ends with ".\n" rules such a rest out.
    for (std::size_t feed; (feed = result.out.find('\n', start)) != std::string::npos;
         start = feed + 1) {
      EXPECT_LE(feed - start, 79u) << result.out.substr(start, feed - start);
    }
    EXPECT_NE(result.out.find("every other argument is ignored"), std::string::npos);
    EXPECT_NE(result.out.find("protocol.md"), std::string::npos);
    EXPECT_TRUE(result.out.ends_with(".\n"));
  } else {
    EXPECT_TRUE(same_bytes(result.out, version_line));
  }
}

// Besides the plain spellings, the cases fix the order rule: -h before --version gives help, -V
// before --help gives the version. Unknown words, --check and -n standing in front do not keep the
// answer from coming.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Information,
    testing::Values(InformationCase{"Help", {"--help"}, true},
                    InformationCase{"ShortHelp", {"-h"}, true},
                    InformationCase{"QuestionMarkHelp", {"-?"}, true},
                    InformationCase{"Version", {"--version"}, false},
                    InformationCase{"ShortVersion", {"-V"}, false},
                    InformationCase{
                        "AfterOtherArguments", {"input.jsonl", "-x", "--version"}, false},
                    InformationCase{"HelpBeforeVersion", {"-h", "--version"}, true},
                    InformationCase{"HelpWithCheck", {"--check", "-n", "--help"}, true},
                    InformationCase{"VersionBeforeHelp", {"-V", "--help"}, false}),
    [](const testing::TestParamInfo<InformationCase>& case_info) { return case_info.param.name; });

// The help text goes out through the same writer as the records: a full disk is reported as a
// failed write with status 1, never passed over as success; a reader that went away is not.
TEST(Information, FailedWriteIsReported) {
  // Both answers are tried, as each must turn a failed write into status 1 and a message. Standard
  // output is not compared here, because nothing can be written to it.
  for (const char* argument : {"--help", "--version"}) {
    RunOptions options;
    options.command = command_under_test();
    options.command.push_back(argument);
    options.stdout_kind = StreamKind::DevFull;
    const RunResult result = run_process(options);
    EXPECT_TRUE(exited_with(result, 1)) << argument;
    EXPECT_TRUE(same_bytes(result.err, full_device_failure())) << argument;
  }
}

TEST(Information, ReaderThatWentAwayEndsQuietly) {
  RunOptions options;
  options.command = command_under_test();
  options.command.push_back("--help");
  // The write fails here as well, but because the reader has closed its end, so the result is the
  // opposite of the full device: status 0 and no message.
  options.stdout_kind = StreamKind::BrokenPipe;
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

}  // namespace
}  // namespace kestrilon::e2e
