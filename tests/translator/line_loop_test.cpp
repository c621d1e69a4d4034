/*
 * Runs the filter and the check over scripted input and compares how each run ended, and what it
 * wrote to the output and error streams, with literal text. A case first queues input chunks, read
 * errors, files and write faults on a fake platform, then builds the standard streams over it,
 * makes one run, and last asks the platform what was written, offered, read or opened. Each run
 * gets a platform of its own, so a fault set for the third write counts from that run's first.
 * Most tests walk a table whose rows hold the arranging function next to the expected ending and
 * text.
 */
#include "translator/runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "loop_end_name.h"

namespace kestrilon::translator {
namespace {

using streams::FakePlatform;
using streams::StandardStream;
using streams::StandardStreams;

// In this raw string the \n is a backslash and an n, a JSON escape inside the envelope and not the
// end of the line. The line has no line feed of its own, so that each test can end it with one,
// with a carriage return too, or with nothing.
const std::string kEvent = R"({"type":"event","envelope":"a\nb"})";
// The records for that event: the line break in the envelope "a\nb" has become a space and a
// carriage return follows the text, giving "a b\r", which JSON writes with an escape. Each record
// ends in a line feed.
const std::string kRecords =
    "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n{\"text\":\"a b\\r\"}\n{\"commit\":true}\n";

// What one run left behind: its ending, and the bytes the platform took on each of the two
// streams.
struct Outcome {
  LoopEnd end;
  std::string out;
  std::string err;
};

// The caller arranges the platform beforehand and keeps it, so it can still ask for single writes
// or read requests after the run.
Outcome run(FakePlatform& platform) {
  StandardStreams streams(platform);
  LoopEnd end = run_line_loop(streams);
  // The streams are still alive while this is evaluated, so the result holds what the loop itself
  // had sent on by its end, and nothing that waits for a destructor.
  return {end, platform.written(StandardStream::Output), platform.written(StandardStream::Error)};
}

// For cases without faults: the whole input arrives as one chunk, and the platform is gone
// afterwards.
Outcome run_input(const std::string& input) {
  FakePlatform platform;
  platform.add_input(input);
  return run(platform);
}

TEST(LineLoop, HandlesEachLineOnItsOwn) {
  struct Row {
    std::string input;
    std::string out;
    std::string err;
  };
  const std::string notice = "kestrilon: skipping unparseable line: ";
  const Row rows[] = {
      {"", "", ""},
      {"\n\n   \t", "", ""},
      {kEvent + "\n", kRecords, ""},
      {kEvent + "\r\n", kRecords, ""},
      {kEvent, kRecords, ""},
      {kEvent + "\r", kRecords, ""},
      {"\xc2\xa0" + kEvent + "\xe3\x80\x80\n", kRecords, ""},
      {"1\n[1,2]\n{\"a\":1}\n\"event\"\n", "", ""},
      {"\xef\xbb\xbf" + kEvent + "\n", "", notice + "expected value at line 1 column 1\n"},
      {"   {\n", "", notice + "EOF while parsing an object at line 1 column 1\n"},
      {"  [1,]\n", "", notice + "trailing comma at line 1 column 4\n"},
      {"[1,\xc2\xa0 2]\n", "", notice + "expected value at line 1 column 4\n"},
      // A carriage return that is not directly before the line feed stays, and the reader sees it.
      {"\"a\r\"\r\n", "",
       notice +
           "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3\n"},
      {kEvent + "\n{\"a\":\n" + kEvent + "\n", kRecords + kRecords,
       notice + "EOF while parsing a value at line 1 column 5\n"},
      {kEvent + "\n" + kEvent + "\n\xff\xfe\n" + kEvent + "\n" + kEvent + "\n",
       kRecords + kRecords + kRecords + kRecords, notice + "stream did not contain valid UTF-8\n"},
      {kEvent + "\n\xe2\x82", kRecords, notice + "stream did not contain valid UTF-8\n"},
  };
  for (const Row& row : rows) {
    // A refused line is no failure of the run: the ending is the same for every row.
    Outcome result = run_input(row.input);
    EXPECT_EQ(result.end, LoopEnd::InputEnded) << row.input;
    EXPECT_EQ(result.out, row.out) << row.input;
    EXPECT_EQ(result.err, row.err) << row.input;
  }
}

TEST(LineLoop, WritesEachRecordAndEachNoticeInOneWrite) {
  FakePlatform platform;
  platform.add_input(kEvent + "\n[\n");
  Outcome result = run(platform);
  EXPECT_EQ(result.end, LoopEnd::InputEnded);
  // The written bytes would look the same however they were split; the offered list keeps one
  // entry for each write call, so it shows that no record is divided or joined with the next.
  EXPECT_EQ(platform.offered(StandardStream::Output),
            (std::vector<std::string>{"{\"key\":\"ctrl+s\"}\n", "{\"delay_ms\":50}\n",
                                      "{\"text\":\"a b\\r\"}\n", "{\"commit\":true}\n"}));
  EXPECT_EQ(platform.offered(StandardStream::Error),
            (std::vector<std::string>{
                "kestrilon: skipping unparseable line: EOF while parsing a list at line 1 column "
                "1\n"}));
}

// A text record is rendered whole before it goes out only when it can fit the output buffer; on
// either side of that, and when escapes make a short envelope render long, every record line of up
// to 1024 bytes, line feed included, still reaches the output in one write.
TEST(LineLoop, RecordLinesAroundTheBufferSizeGoOutWhole) {
  // Around the escaped text a line has 14 bytes: 9 for {"text":", 2 for the escaped carriage
  // return, 2 for the closing quote and brace, and 1 for the line feed. So 1009, 1010 and 1011
  // letters make lines of 1023, 1024 and 1025 bytes. A quote takes two bytes once escaped: 400 of
  // them make 814 bytes, which fits, and 600 make 1214, which does not, though the envelope is far
  // shorter than the buffer.
  const std::string envelopes[] = {std::string(1009, 'a'), std::string(1010, 'a'),
                                   std::string(1011, 'a'), std::string(400, '"'),
                                   std::string(600, '"')};
  for (const std::string& envelope : envelopes) {
    std::string escaped;
    // Quotes are the one character here that needs an escape, so the same escaped string serves in
    // the input line and in the expected record.
    for (char c : envelope) escaped += c == '"' ? "\\\"" : std::string(1, c);
    const std::string text_line = "{\"text\":\"" + escaped + "\\r\"}\n";
    FakePlatform platform;
    platform.add_input("{\"type\":\"event\",\"envelope\":\"" + escaped + "\"}\n");
    Outcome result = run(platform);
    EXPECT_EQ(result.out,
              "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n" + text_line + "{\"commit\":true}\n")
        << text_line.size();
    const std::vector<std::string> writes = platform.offered(StandardStream::Output);
    // One write for each of the four records, the text record third. Above the limit the test asks
    // just for more writes than that and leaves open where the record is cut.
    if (text_line.size() <= streams::kOutputBufferSize) {
      ASSERT_EQ(writes.size(), 4u) << text_line.size();
      EXPECT_EQ(writes[2], text_line);
    } else {
      EXPECT_GT(writes.size(), 4u) << text_line.size();
    }
  }
}

// A console line with a lone surrogate is read as UTF-16 and has no byte column: its numbered
// notice names the line alone, and the count goes on after it.
TEST(LineLoop, NumberedNoticeOfAConsoleLineNamesTheLineAlone) {
  FakePlatform platform;
  platform.add_input("1\n");
  platform.add_read_error(streams::StreamError::fixed(streams::FixedError::ConsoleInputSurrogate));
  platform.add_input("[\n");
  StandardStreams streams(platform);
  EXPECT_EQ(run_line_loop(streams, LoopOptions{.number_lines = true}), LoopEnd::InputEnded);
  EXPECT_EQ(platform.written(StandardStream::Error),
            "kestrilon: skipping unparseable line: Windows stdin in console mode does not support "
            "non-UTF-16 input; encountered unpaired surrogate at line 2\n"
            "kestrilon: skipping unparseable line: EOF while parsing a list at line 3 column 1\n");
}

// How a run ends after each kind of stream fault: the ending, its status, what reached the two
// streams, and, where it matters, how far the loop read and wrote before it stopped.
TEST(LineLoop, EachStreamFaultEndsTheRunAsItShould) {
  // The text of 2000 bytes is long enough to bypass the output buffer, which the zero-byte case
  // below depends on.
  const std::string long_event =
      R"({"type":"event","envelope":")" + std::string(2000, 'x') + "\"}\n";
  // One fault and what it must lead to. A field left out of a row takes its default: the output
  // and the two counts are then not compared, but the error stream must be empty.
  struct Row {
    const char* fault;
    std::function<void(FakePlatform&)> arrange;
    LoopEnd end;
    int status;
    // The whole output, where it matters.
    std::optional<std::string> out = std::nullopt;
    // The whole error stream, or, for the fatal report, pieces it must hold.
    std::vector<std::string> err = {""};
    // When true, the first entry of err is the whole error stream; when false, each entry has to
    // occur somewhere in it.
    bool err_exact = true;
    // How many reads the loop made, and how many writes to the output, where that matters.
    std::optional<std::size_t> reads = std::nullopt;
    std::optional<std::size_t> output_writes = std::nullopt;
  };
  const std::string notice_of_list =
      "kestrilon: skipping unparseable line: EOF while parsing a list at line 1 column 1\n";
  const Row rows[] = {
      {.fault = "a broken output pipe ends quietly and reads no further",
       .arrange =
           [](FakePlatform& p) {
             p.add_input(kEvent + "\n");
             p.add_input(kEvent + "\n");
             // The third write is the one with the text record, so the first two records are out,
             // the commit record is never tried, and the second chunk of input stays unread.
             p.fail_write_at(StandardStream::Output, 3, streams::broken_pipe_error(), true);
           },
       .end = LoopEnd::OutputClosed,
       .status = 0,
       .out = "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n",
       .reads = 1u,
       .output_writes = 3u},
      {.fault = "another output failure is reported",
       .arrange =
           [](FakePlatform& p) {
             p.set_error_message(28, "No space left on device");
             p.add_input(kEvent + "\n" + kEvent + "\n");
             // The second write would have carried the delay record. The key record before it
             // stays written, and nothing of the second event follows, although it came in the
             // same chunk.
             p.fail_write_at(StandardStream::Output, 2, streams::no_space_error(), true);
           },
       .end = LoopEnd::WriteFailed,
       .status = 1,
       .out = "{\"key\":\"ctrl+s\"}\n",
       .err = {"kestrilon: error writing output: No space left on device (os error 28)\n"}},
      // A short record is written from the buffer; a text run of 1024 bytes or more goes straight
      // through, after the buffered start of its record.
      {.fault = "a zero-byte write of the buffer",
       .arrange =
           [](FakePlatform& p) {
             p.add_input(kEvent + "\n");
             // The first write is that of the short key record, which goes out from the buffer;
             // hence the message about buffered data.
             p.take_zero_at(StandardStream::Output, 1);
           },
       .end = LoopEnd::WriteFailed,
       .status = 1,
       .err = {"kestrilon: error writing output: failed to write the buffered data\n"}},
      {.fault = "a zero-byte write of a long text",
       .arrange =
           [&](FakePlatform& p) {
             p.add_input(long_event);
             // Writes 1 and 2 are the key and delay records, write 3 the buffered start of the
             // text record, and write 4 the long text itself. A different number here would hit a
             // buffered write, which gives the other message.
             p.take_zero_at(StandardStream::Output, 4);
           },
       .end = LoopEnd::WriteFailed,
       .status = 1,
       .err = {"kestrilon: error writing output: failed to write whole buffer\n"}},
      {.fault = "a read failure is reported",
       .arrange =
           [](FakePlatform& p) {
             p.set_error_message(21, "Is a directory");
             p.add_input(kEvent + "\n");
             // The event before the error has already been answered in full, so its records stay
             // on the output; the chunk queued after the error must have no effect.
             p.add_read_error(streams::StreamError::platform(21, streams::StreamErrorKind::Other));
             p.add_input(kEvent + "\n");
           },
       .end = LoopEnd::ReadFailed,
       .status = 1,
       .out = kRecords,
       .err = {"kestrilon: error reading input: Is a directory (os error 21)\n"}},
      {.fault = "a broken input pipe is the end of input",
       .arrange =
           [](FakePlatform& p) {
             // No line feed follows, so the event is complete only because the broken pipe counts
             // as the end of input and the bytes held so far are taken as the last line.
             p.add_input(kEvent);
             p.add_read_error(streams::broken_pipe_error());
           },
       .end = LoopEnd::InputEnded,
       .status = 0,
       .out = kRecords},
      {.fault = "an invalid input handle is the end of input",
       .arrange =
           [](FakePlatform& p) {
             p.add_input(kEvent);
             p.add_read_error(streams::invalid_handle_error());
           },
       .end = LoopEnd::InputEnded,
       .status = 0,
       .out = kRecords},
      // The report goes to the error stream after the failed piece; here that write succeeds.
      {.fault = "a failed notice stops the run without reading further",
       .arrange =
           [](FakePlatform& p) {
             p.set_error_message(32, "Broken pipe");
             p.add_input(kEvent + "\n");
             p.add_input("[\n");
             p.add_input(kEvent + "\n");
             // Only the first write to the error stream fails here, which lets the report about
             // the failure through. Where the same call is given true as its last argument, the
             // later writes fail as well and the error stream stays empty.
             p.fail_write_at(StandardStream::Error, 1, streams::broken_pipe_error());
           },
       .end = LoopEnd::NoticeFailed,
       .status = 101,
       .out = kRecords,
       .err = {"'main'", "failed printing to stderr: Broken pipe (os error 32)\n"},
       .err_exact = false,
       .reads = 2u},
      {.fault = "an invalid output handle is a silent sink",
       .arrange =
           [](FakePlatform& p) {
             p.add_input(kEvent + "\n[\n" + kEvent + "\n");
             // The failing writes are taken as done, so the loop reads on to the end and still
             // reports the bracket on the second line.
             p.fail_write_at(StandardStream::Output, 1, streams::invalid_handle_error(), true);
           },
       .end = LoopEnd::InputEnded,
       .status = 0,
       .err = {notice_of_list}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    FakePlatform platform;
    // Must come before the run, since the platform hands out its chunks and faults in the order
    // and at the counts set here.
    row.arrange(platform);
    Outcome result = run(platform);
    EXPECT_EQ(result.end, row.end);
    EXPECT_EQ(exit_status(result.end), row.status);
    if (row.out) {
      EXPECT_EQ(result.out, *row.out);
    }
    if (row.err_exact) {
      EXPECT_EQ(result.err, row.err.front());
    } else {
      for (const std::string& piece : row.err) {
        EXPECT_NE(result.err.find(piece), std::string::npos) << result.err;
      }
    }
    // Stated just for the two rows that have to stop with input still waiting.
    if (row.reads) {
      EXPECT_EQ(platform.read_requests().size(), *row.reads);
    }
    if (row.output_writes) {
      EXPECT_EQ(platform.write_calls(StandardStream::Output).size(), *row.output_writes);
    }
  }
}

// A line meant as an event that the filter passes over gets a notice of its own under --check,
// pointing at the member or value concerned in the line as it was read, and makes the status 1;
// the filter passes the same lines over in silence.
TEST(CheckInputs, NamesLinesMeantAsEvents) {
  // Six lines for three runs: a misspelt member name, an envelope that is a number, an event of
  // another type, a syntax error, an event encoded twice, and a proper event. The third and the
  // sixth must draw no notice in any of the runs.
  const std::string lines =
      "{\"tpye\":\"event\",\"envelope\":\"x\"}\n"
      "\xe3\x80\x80 {\"type\":\"event\",\"envelope\":7}\r\n"
      "{\"type\":\"status\",\"envelope\":\"x\"}\n"
      "[1,]\n"
      "\"{\\\"type\\\":\\\"event\\\",\\\"envelope\\\":\\\"x\\\"}\"\n" +
      kEvent + "\n";
  // The wording is the same for a file and for standard input; what differs is how the place is
  // written around it.
  const std::string words[] = {
      "not an event: member \"tpye\" plays no part (did you mean \"type\"?)",
      "not an event: \"envelope\" is a number, not a string",
      "not an event: an event line inside a string (the line is encoded twice)",
  };
  {
    FakePlatform platform;
    platform.add_file("a", lines);
    StandardStreams streams(platform);
    const std::string_view names[] = {"a"};
    EXPECT_EQ(check_inputs(streams, names, LoopOptions{}), LoopEnd::LinesRefused);
    EXPECT_EQ(platform.written(StandardStream::Error),
              "a:1:2: " + words[0] + "\na:2:21: " + words[1] + "\na:4:4: trailing comma\n" +
                  "a:5:1: " + words[2] + "\n");
  }
  {
    FakePlatform platform;
    platform.add_input(lines);
    StandardStreams streams(platform);
    // An empty list of names means standard input, whose notices keep the filter's form with the
    // place at the end.
    EXPECT_EQ(check_inputs(streams, {}, LoopOptions{}), LoopEnd::LinesRefused);
    EXPECT_EQ(platform.written(StandardStream::Error),
              "kestrilon: " + words[0] + " at line 1 column 2\nkestrilon: " + words[1] +
                  " at line 2 column 21\n"
                  "kestrilon: skipping unparseable line: trailing comma at line 4 column 4\n"
                  "kestrilon: " +
                  words[2] + " at line 5 column 1\n");
  }
  {
    // In the JSON form, a finding passed over, named by its rule.
    FakePlatform platform;
    // The finding points at the value and not at the member name: the brace is byte 1, "type" with
    // its quotes bytes 2 to 7, the colon byte 8, so "Event" starts at 9.
    platform.add_input("{\"type\":\"Event\",\"envelope\":\"x\"}\n");
    StandardStreams streams(platform);
    EXPECT_EQ(check_inputs(streams, {}, LoopOptions{.format = ReportFormat::Json}),
              LoopEnd::LinesRefused);
    // JSON findings go to the output and leave the error stream empty; standard input has no name,
    // so its input is null.
    EXPECT_EQ(platform.written(StandardStream::Output),
              "{\"kind\":\"passed_over\",\"input\":null,\"line\":1,\"column\":9,"
              "\"rule\":\"type_not_exact\",\"message\":\"not an event: \\\"type\\\" is not "
              "exactly \\\"event\\\" (case and spaces count)\"}\n");
    EXPECT_EQ(platform.written(StandardStream::Error), "");
  }
  const Outcome filtered = run_input(lines);
  EXPECT_EQ(filtered.end, LoopEnd::InputEnded);
  EXPECT_EQ(filtered.out, kRecords);
  EXPECT_EQ(filtered.err,
            "kestrilon: skipping unparseable line: trailing comma at line 1 column 4\n");
}

// Checking inputs in turn: how each way an input can fail shows, which status the run ends with,
// that each file opened is closed, and that a failed notice stops before the next input.
TEST(CheckInputs, EachInputFailsOnItsOwn) {
  // The lambdas below that queue this error capture it by reference, so it has to outlive the
  // table.
  const streams::StreamError io_error =
      streams::StreamError::platform(5, streams::StreamErrorKind::Other);
  // The opened list holds each name the run tried to open, in order, a failed attempt included;
  // standard input never appears in it. The list field puts a file list at a position among the
  // names.
  struct Row {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    std::vector<std::string_view> names;
    LoopEnd end;
    int status;
    std::string err;
    std::vector<std::string> opened;
    std::optional<FileList> list{};
  };
  const Row rows[] = {
      {"a read error midway ends that file after the notices before it",
       [&](FakePlatform& p) {
         // Calls for the same name queue chunks of one file. The second "[1,]" lies behind the
         // error and must not be read, so the file gives one trailing comma notice, and the run
         // goes on to the next name.
         p.add_file("a", "[1,]\n");
         p.add_file_read_error("a", io_error);
         p.add_file("a", "[1,]\n");
         p.add_file("b", "{\n");
       },
       {"a", "b"},
       LoopEnd::InputUnreadable,
       2,
       "a:1:4: trailing comma\nkestrilon: a: Input/output error (os error 5)\n"
       "b:1:1: EOF while parsing an object\n",
       {"a", "b"}},
      {"a file that cannot be opened",
       [](FakePlatform& p) {
         p.fail_open("secret", streams::StreamError::platform(13, streams::StreamErrorKind::Other));
         p.add_file("b", "1\n");
       },
       {"secret", "b"},
       LoopEnd::InputUnreadable,
       2,
       "kestrilon: secret: Permission denied (os error 13)\n",
       {"secret", "b"}},
      {"an interrupted read is made again, a writer that has gone ends the file",
       [](FakePlatform& p) {
         p.add_file("a", "[1");
         p.add_file_read_error("a", streams::interrupted_error());
         p.add_file("a", ",]\n[");
         p.add_file_read_error("a", streams::broken_pipe_error());
       },
       {"a"},
       LoopEnd::LinesRefused,
       1,
       "a:1:4: trailing comma\na:2:1: EOF while parsing a list\n",
       {"a"}},
      {"the column of a line that is not UTF-8 is that of its first ill-formed byte",
       [](FakePlatform& p) { p.add_file("a", "1\n\"\xc3\xa9\xc3(\"\n"); },
       {"a"},
       LoopEnd::LinesRefused,
       1,
       "a:2:4: stream did not contain valid UTF-8\n",
       {"a"}},
      {"standard input among the files keeps its form, and its read error makes the status 2",
       [&](FakePlatform& p) {
         // Standard input's read error names no file, and it ends that input alone: the file after
         // it is still opened.
         p.add_input("[1,]\n");
         p.add_read_error(io_error);
         p.add_file("a", "1\n");
       },
       {"-", "a"},
       LoopEnd::InputUnreadable,
       2,
       "kestrilon: skipping unparseable line: trailing comma at line 1 column 4\n"
       "kestrilon: error reading input: Input/output error (os error 5)\n",
       {"a"}},
      {"no input named is standard input",
       [](FakePlatform& p) { p.add_input("1\n{}\n"); },
       {},
       LoopEnd::InputEnded,
       0,
       "",
       {}},
      {"a file that the run writes to is refused, and the next one checked",
       [](FakePlatform& p) {
         // The refusal comes from the attempt to open, so the name is in the opened list and the
         // next file is checked as after any other failed open.
         p.fail_open("caps/notices.txt",
                     streams::StreamError::fixed(streams::FixedError::InputIsOutput));
         p.add_file("caps/a", "[\n");
       },
       {"caps/notices.txt", "caps/a"},
       LoopEnd::InputUnreadable,
       2,
       "kestrilon: caps/notices.txt: input file is also the output\n"
       "caps/a:1:1: EOF while parsing a list\n",
       {"caps/notices.txt", "caps/a"}},
      {"a pattern stands for the files it matches, in the order the platform gives them; one "
       "that matches nothing is a name",
       [](FakePlatform& p) {
         // The matches are deliberately out of alphabetical order, so sorting them would fail this
         // row. No matches are set for "*.txt", which is therefore opened as a plain name and
         // fails because no such file was added.
         p.set_wildcard_matches("d\\*.jsonl", {"d\\b.jsonl", "d\\A.jsonl"});
         p.add_file("d\\b.jsonl", "[\n");
         p.add_file("d\\A.jsonl", "1\n");
         p.add_file("c", "{\n");
       },
       {"d\\*.jsonl", "c", "*.txt"},
       LoopEnd::InputUnreadable,
       2,
       "d\\b.jsonl:1:1: EOF while parsing a list\nc:1:1: EOF while parsing an object\n"
       "kestrilon: *.txt: fake error 2 (os error 2)\n",
       {"d\\b.jsonl", "d\\A.jsonl", "c", "*.txt"}},
      {"no input named and a standard input that gives no byte checked nothing",
       [](FakePlatform&) {},
       {},
       LoopEnd::NothingChecked,
       2,
       "kestrilon: nothing checked: no FILE named, and standard input gave no byte (to check it "
       "on purpose: kestrilon --check -)\n",
       {}},
      {"a list's files where it stands; a read error of the list ends it, not the run",
       [&](FakePlatform& p) {
         // The list stands between the names "b" and "c", so it is opened second. Its own "b" was
         // read before the error, yet "b" is opened just once, for the name given directly: a list
         // cut short by an error adds none of its names.
         p.add_file("l", "b\n");
         p.add_file_read_error("l", io_error);
         p.add_file("b", "{\n");
         p.add_file("c", "1\n");
       },
       {"b", "c"},
       LoopEnd::InputUnreadable,
       2,
       "b:1:1: EOF while parsing an object\nkestrilon: l: Input/output error (os error 5)\n",
       {"b", "l", "c"},
       FileList{.name = "l", .position = 1}},
      {"a list on standard input; a read error there is standard input's",
       [&](FakePlatform& p) {
         // As with a list in a file, the name read before the error is not checked: nothing is
         // opened at all. The message is the one for standard input, since the list has no name of
         // its own.
         p.add_input("b\n");
         p.add_read_error(io_error);
         p.add_file("b", "{\n");
       },
       {},
       LoopEnd::InputUnreadable,
       2,
       "kestrilon: error reading input: Input/output error (os error 5)\n",
       {},
       FileList{.name = "-", .position = 0}},
      {"a failed notice stops before the next input",
       [](FakePlatform& p) {
         p.add_file("a", "[\n");
         p.add_file("b", "[\n");
         // The notice for "a" cannot be written, so "b" must not be opened; "a" must still be
         // closed, as the count of open files shows below.
         p.fail_write_at(StandardStream::Error, 1, streams::no_space_error(), true);
       },
       {"a", "b"},
       LoopEnd::NoticeFailed,
       101,
       "",
       {"a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakePlatform platform;
    // Words for the codes that the rows use; a code without any shows as "fake error" with its
    // number.
    platform.set_error_message(5, "Input/output error");
    platform.set_error_message(13, "Permission denied");
    row.arrange(platform);
    StandardStreams streams(platform);
    const LoopEnd end = check_inputs(streams, row.names, LoopOptions{}, row.list);
    EXPECT_EQ(end, row.end);
    EXPECT_EQ(exit_status(end), row.status);
    EXPECT_EQ(platform.written(StandardStream::Error), row.err);
    EXPECT_EQ(platform.written(StandardStream::Output), "");
    EXPECT_EQ(platform.opened(), row.opened);
    // Asked while the streams still exist, so the check has to close its files itself, on the
    // failing paths too.
    EXPECT_EQ(platform.files_open(), 0u);
  }
}

// The filter's summary counts every line read once, as -n numbers them, whichever way the run
// ends; a run that could not write a notice writes none, and a summary that cannot be written
// ends the run as a failed notice does.
TEST(Summary, FilterCountsEachLineOnceHoweverTheRunEnds) {
  const std::string refused =
      "kestrilon: skipping unparseable line: EOF while parsing a list at line 1 column 1\n";
  // One way for a run to end, and the error stream it leaves, notices and summary together.
  struct Row {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    LoopEnd end;
    std::string err;
    // When false, err is a piece that has to occur in the error stream instead of the whole of it.
    bool err_exact = true;
  };
  const Row rows[] = {
      {"nothing read", [](FakePlatform&) {}, LoopEnd::InputEnded,
       "kestrilon: summary: 0 lines read, 0 events, 0 passed over, 0 refused\n"},
      {"blank lines and other records are passed over, a line that is not text is refused",
       [](FakePlatform& p) {
         // Eight lines with the "1" below, which has no line feed. Events: the first and the
         // seventh. Passed over: the empty line, the line of white space, the status record and
         // the "1". Refused: the bracket and the \xff byte. The three counts add up to the lines
         // read, 2 + 4 + 2.
         p.add_input(kEvent + "\n\n  \t\r\n{\"type\":\"status\"}\n[\n\xff\n" + kEvent + "\n");
         p.add_input("1");
       },
       LoopEnd::InputEnded,
       refused + "kestrilon: skipping unparseable line: stream did not contain valid UTF-8\n"
                 "kestrilon: summary: 8 lines read, 2 events, 4 passed over, 2 refused\n"},
      {"one of each takes the singular", [](FakePlatform& p) { p.add_input(kEvent + "\n[\n1\n"); },
       LoopEnd::InputEnded,
       refused + "kestrilon: summary: 3 lines read, 1 event, 1 passed over, 1 refused\n"},
      {"a closed output: the lines read so far, the event whose records stopped included",
       [](FakePlatform& p) {
         p.add_input("1\n" + kEvent + "\n" + kEvent + "\n");
         p.fail_write_at(StandardStream::Output, 2, streams::broken_pipe_error(), true);
       },
       LoopEnd::OutputClosed,
       "kestrilon: summary: 2 lines read, 1 event, 1 passed over, 0 refused\n"},
      {"a read failure: after its notice",
       [](FakePlatform& p) {
         p.set_error_message(5, "Input/output error");
         p.add_input("[\n");
         // The failed read is no line, so the count stays at 1.
         p.add_read_error(streams::StreamError::platform(5, streams::StreamErrorKind::Other));
       },
       LoopEnd::ReadFailed,
       refused + "kestrilon: error reading input: Input/output error (os error 5)\n"
                 "kestrilon: summary: 1 line read, 0 events, 0 passed over, 1 refused\n"},
      {"a failed notice: no summary",
       [](FakePlatform& p) {
         p.add_input("[\n" + kEvent + "\n");
         p.fail_write_at(StandardStream::Error, 1, streams::no_space_error(), true);
       },
       LoopEnd::NoticeFailed, ""},
      {"a failed summary is a failed notice",
       [](FakePlatform& p) {
         p.set_error_message(28, "No space left on device");
         p.add_input(kEvent + "\n");
         // The event draws no notice, so the first write to the error stream is the summary
         // itself. Just that write fails, and the report that follows gets through.
         p.fail_write_at(StandardStream::Error, 1, streams::no_space_error());
       },
       LoopEnd::NoticeFailed, "failed printing to stderr: No space left on device", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakePlatform platform;
    row.arrange(platform);
    StandardStreams streams(platform);
    const LoopEnd end = run_filter(streams, LoopOptions{.summary = true}, std::nullopt);
    EXPECT_EQ(end, row.end);
    const std::string err = platform.written(StandardStream::Error);
    if (row.err_exact) {
      EXPECT_EQ(err, row.err);
    } else {
      EXPECT_NE(err.find(row.err), std::string::npos) << err;
    }
  }
  // Without --summary, none.
  FakePlatform platform;
  // The "1" is passed over and the event accepted, so any text on the error stream would have to
  // be a summary.
  platform.add_input(kEvent + "\n1\n");
  StandardStreams streams(platform);
  EXPECT_EQ(run_filter(streams, LoopOptions{}, std::nullopt), LoopEnd::InputEnded);
  EXPECT_EQ(platform.written(StandardStream::Error), "");
}

// --check's summary: after every notice, a line for each input in the order checked, each named,
// then the total when there were several; the same four counts as the filter's for the same
// lines, and the inputs that could not be opened or read to their end.
TEST(Summary, CheckNamesEachInputThenTheTotal) {
  struct Row {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    std::vector<std::string_view> names;
    LoopEnd end;
    std::string err;
  };
  // In the first row the blank line and the "{}" are both passed over, but neither looks like an
  // attempt at an event, so none is counted as meant as one. With a single input there is no total
  // line.
  const Row rows[] = {
      {"one input: its line alone",
       [](FakePlatform& p) { p.add_file("a", kEvent + "\n\n{}\n[\n"); },
       {"a"},
       LoopEnd::LinesRefused,
       "a:4:1: EOF while parsing a list\n"
       "kestrilon: summary of a: 4 lines read, 1 event, 2 passed over, 1 refused, "
       "0 meant as events, 0 inputs unreadable\n"},
      {"a line meant as an event is passed over, and counted as such",
       [](FakePlatform& p) {
         // This line is counted twice over, as passed over and as meant as an event, so the last
         // count is a part of the passed over and not a further class: 1 event and 1 passed over
         // already make the 2 lines.
         p.add_file("a", "{\"type\":\"event\",\"envelope\":7}\n" + kEvent + "\n");
       },
       {"a"},
       LoopEnd::LinesRefused,
       "a:1:17: not an event: \"envelope\" is a number, not a string\n"
       "kestrilon: summary of a: 2 lines read, 1 event, 1 passed over, 0 refused, "
       "1 meant as an event, 0 inputs unreadable\n"},
      {"standard input, for no name",
       [](FakePlatform& p) { p.add_input(kEvent + "\n" + kEvent); },
       {},
       LoopEnd::InputEnded,
       "kestrilon: summary of standard input: 2 lines read, 2 events, 0 passed over, "
       "0 refused, 0 meant as events, 0 inputs unreadable\n"},
      {"several: each, then the total, an unopened file and one cut short among them",
       [](FakePlatform& p) {
         p.set_error_message(5, "Input/output error");
         p.add_input("1\n");
         // The tab in the name is shown as \t in the notice and in the summary. An input that was
         // never opened still gets a summary line, with no lines read and itself as the unreadable
         // input.
         p.fail_open("x\ty", streams::StreamError::platform(5, streams::StreamErrorKind::Other));
         p.add_file("b", kEvent + "\n2\n");
         // The error comes after two whole lines, and those stay in the counts. The total is 1 + 0
         // + 2 lines from the three inputs, 2 of them unreadable.
         p.add_file_read_error("b",
                               streams::StreamError::platform(5, streams::StreamErrorKind::Other));
       },
       {"-", "x\ty", "b"},
       LoopEnd::InputUnreadable,
       "kestrilon: x\\ty: Input/output error (os error 5)\n"
       "kestrilon: b: Input/output error (os error 5)\n"
       "kestrilon: summary of standard input: 1 line read, 0 events, 1 passed over, 0 refused, "
       "0 meant as events, 0 inputs unreadable\n"
       "kestrilon: summary of x\\ty: 0 lines read, 0 events, 0 passed over, 0 refused, "
       "0 meant as events, 1 input unreadable\n"
       "kestrilon: summary of b: 2 lines read, 1 event, 1 passed over, 0 refused, "
       "0 meant as events, 1 input unreadable\n"
       "kestrilon: summary of all 3 inputs: 3 lines read, 1 event, 2 passed over, 0 refused, "
       "0 meant as events, 2 inputs unreadable\n"},
      {"a pattern's matches are inputs of their own",
       [](FakePlatform& p) {
         // One name was given, but it stands for two inputs, so each has its own line and a total
         // follows.
         p.set_wildcard_matches("*.jsonl", {"a.jsonl", "b.jsonl"});
         p.add_file("a.jsonl", "[\n");
         p.add_file("b.jsonl", kEvent + "\n");
       },
       {"*.jsonl"},
       LoopEnd::LinesRefused,
       "a.jsonl:1:1: EOF while parsing a list\n"
       "kestrilon: summary of a.jsonl: 1 line read, 0 events, 0 passed over, 1 refused, "
       "0 meant as events, 0 inputs unreadable\n"
       "kestrilon: summary of b.jsonl: 1 line read, 1 event, 0 passed over, 0 refused, "
       "0 meant as events, 0 inputs unreadable\n"
       "kestrilon: summary of all 2 inputs: 2 lines read, 1 event, 0 passed over, 1 refused, "
       "0 meant as events, 0 inputs unreadable\n"},
      {"a failed notice: no summary",
       [](FakePlatform& p) {
         p.add_file("a", "1\n");
         p.add_file("b", "[\n");
         // The first notice is the one for "b". By then "a" has been checked to its end, yet no
         // summary is written for it either.
         p.fail_write_at(StandardStream::Error, 1, streams::no_space_error(), true);
       },
       {"a", "b"},
       LoopEnd::NoticeFailed,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakePlatform platform;
    row.arrange(platform);
    StandardStreams streams(platform);
    const LoopEnd end = check_inputs(streams, row.names, LoopOptions{.summary = true});
    EXPECT_EQ(end, row.end);
    EXPECT_EQ(platform.written(StandardStream::Error), row.err);
    // Several rows hold proper events, so this also shows that a check writes no records.
    EXPECT_EQ(platform.written(StandardStream::Output), "");
  }
}

// In the other formats the summary lines are findings on the output, after the others: in JSON
// each input's and the total, as workflow commands the total alone; none after a finding that
// could not be written.
TEST(Summary, IsAFindingInTheOtherFormats) {
  // The same two inputs for each format: an event and a refused line in "a", a line passed over in
  // "b". It is run on a fresh platform each time because a run uses up what was queued.
  const auto arrange = [](FakePlatform& p) {
    p.add_file("a", kEvent + "\n[\n");
    p.add_file("b", "1\n");
  };
  const std::vector<std::string_view> names = {"a", "b"};
  {
    FakePlatform platform;
    arrange(platform);
    StandardStreams streams(platform);
    const LoopEnd end =
        check_inputs(streams, names, LoopOptions{.format = ReportFormat::Json, .summary = true});
    EXPECT_EQ(end, LoopEnd::LinesRefused);
    EXPECT_EQ(platform.written(StandardStream::Error), "");
    // One JSON object to a line. A summary has no place in an input, so its line and column are
    // null; the total also has a null input and is told from the others by inputs being 2. The
    // numbers repeat what the message says in words.
    EXPECT_EQ(
        platform.written(StandardStream::Output),
        R"j({"kind":"refused","input":"a","line":2,"column":1,"message":"EOF while parsing a list"}
{"kind":"summary","input":"a","line":null,"column":null,"lines_read":2,"events":1,"passed_over":0,"refused":1,"meant_as_events":0,"inputs":1,"inputs_unreadable":0,"message":"2 lines read, 1 event, 0 passed over, 1 refused, 0 meant as events, 0 inputs unreadable"}
{"kind":"summary","input":"b","line":null,"column":null,"lines_read":1,"events":0,"passed_over":1,"refused":0,"meant_as_events":0,"inputs":1,"inputs_unreadable":0,"message":"1 line read, 0 events, 1 passed over, 0 refused, 0 meant as events, 0 inputs unreadable"}
{"kind":"summary","input":null,"line":null,"column":null,"lines_read":3,"events":1,"passed_over":1,"refused":1,"meant_as_events":0,"inputs":2,"inputs_unreadable":0,"message":"3 lines read, 1 event, 1 passed over, 1 refused, 0 meant as events, 0 inputs unreadable"}
)j");
  }
  {
    FakePlatform platform;
    arrange(platform);
    StandardStreams streams(platform);
    const LoopEnd end =
        check_inputs(streams, names, LoopOptions{.format = ReportFormat::Github, .summary = true});
    EXPECT_EQ(end, LoopEnd::LinesRefused);
    // The counts are those of both inputs together, 2 + 1 lines, since the lines for the single
    // inputs are left out here.
    EXPECT_EQ(platform.written(StandardStream::Output),
              "::error file=a,line=2,col=1::EOF while parsing a list\n"
              "::notice title=kestrilon summary::3 lines read, 1 event, 1 passed over, 1 "
              "refused, 0 meant as events, 0 inputs unreadable\n");
  }
  {
    FakePlatform platform;
    arrange(platform);
    platform.fail_write_at(StandardStream::Output, 1, streams::broken_pipe_error(), true);
    StandardStreams streams(platform);
    const LoopEnd end =
        check_inputs(streams, names, LoopOptions{.format = ReportFormat::Json, .summary = true});
    // A broken output pipe ends the filter quietly with status 0; for a check that reports on the
    // output it has an ending of its own, since the findings did not arrive.
    EXPECT_EQ(end, LoopEnd::FindingsUnwritten);
    EXPECT_EQ(platform.written(StandardStream::Output), "");
  }
}

}  // namespace
}  // namespace kestrilon::translator
