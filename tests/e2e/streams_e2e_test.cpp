// The program's streams seen from outside: bytes that are not UTF-8, streams that are
// closed, full, broken or not streams at all, lines longer than every buffer, and memory
// running out.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "e2e_support.h"

namespace kestrilon::e2e {
namespace {

using e2e::PrintTo;

const std::string utf8_notice = notice("stream did not contain valid UTF-8");

struct BadLineCase {
  const char* name;
  std::string line;
};

// One line that is not UTF-8 among valid ones: only that line is skipped, with its notice.
class InvalidUtf8 : public testing::TestWithParam<std::tuple<BadLineCase, StreamKind>> {};

TEST_P(InvalidUtf8, SkipsOnlyThatLine) {
  RunOptions options;
  options.stdin_kind = std::get<1>(GetParam());
  const RunResult result =
      run_with_input(event_line("one") + "\n{\"other\":1}\n" + std::get<0>(GetParam()).line + "\n" +
                         event_line("four") + "\n[\n",
                     options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("one") + records("four")));
  EXPECT_TRUE(
      same_bytes(result.err, utf8_notice + notice("EOF while parsing a list at line 1 column 1")));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InvalidUtf8,
    testing::Combine(
        testing::Values(BadLineCase{"InvalidByte", event_line("\xFF")},
                        BadLineCase{"LoneContinuationByte", event_line("\x80")},
                        BadLineCase{"OverlongTwoBytes", event_line("\xC0\xAF")},
                        BadLineCase{"OverlongThreeBytes", event_line("\xE0\x80\xAF")},
                        BadLineCase{"Surrogate", event_line("\xED\xA0\x80")},
                        BadLineCase{"AboveTheLastCodePoint", event_line("\xF4\x90\x80\x80")},
                        BadLineCase{"FiveByteForm", event_line("\xF8\x88\x80\x80\x80")},
                        BadLineCase{"CutCharacter", event_line("\xE2\x82")},
                        BadLineCase{"CutCharacterBeforeLineFeed", "{\"a\":1}\xE2\x82"},
                        BadLineCase{"NotJsonEither", "\xFF\xFE"},
                        BadLineCase{"DeepInALongLine", event_line(std::string(20000, 'a') + "\xFF" +
                                                                  std::string(10000, 'b'))}),
        testing::Values(StreamKind::Pipe, StreamKind::File)),
    [](const testing::TestParamInfo<std::tuple<BadLineCase, StreamKind>>& case_info) {
      return std::get<0>(case_info.param).name + stream_kind_name(std::get<1>(case_info.param));
    });

// A last line without a line feed that stops inside a multi-byte character.
class CutLastLine : public testing::TestWithParam<std::tuple<BadLineCase, StreamKind>> {};

TEST_P(CutLastLine, IsSkippedWithTheNotice) {
  RunOptions options;
  options.stdin_kind = std::get<1>(GetParam());
  const RunResult result =
      run_with_input(event_line("a") + "\n" + std::get<0>(GetParam()).line, options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("a")));
  EXPECT_TRUE(same_bytes(result.err, utf8_notice));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CutLastLine,
    testing::Combine(testing::Values(BadLineCase{"EventCutInsideAEuroSign",
                                                 "{\"type\":\"event\",\"envelope\":\"x\xE2\x82"},
                                     BadLineCase{"ThreeBytesOfFour", "\xF0\x9F\x98"}),
                     testing::Values(StreamKind::Pipe, StreamKind::File)),
    [](const testing::TestParamInfo<std::tuple<BadLineCase, StreamKind>>& case_info) {
      return std::get<0>(case_info.param).name + stream_kind_name(std::get<1>(case_info.param));
    });

// Builds an event line of a chosen length and the text record it must give, so that lines can
// be laid out against the input block of 262144 bytes (a pipe's reads may also end at 65536 bytes,
// what a pipe holds) and the output buffer of 1024.
class LongEvent {
 public:
  LongEvent() : line_(R"({"type":"event","envelope":")") {}

  // `source` goes into the envelope as written; `shown` is how the text record shows it.
  LongEvent& add(std::string_view source, std::string_view shown) {
    line_ += source;
    text_ += shown;
    return *this;
  }
  // Plain letters up to `size` bytes of line.
  LongEvent& fill_to(std::size_t size) {
    if (line_.size() < size) {
      text_.append(size - line_.size(), 'a');
      line_.append(size - line_.size(), 'a');
    }
    return *this;
  }
  // Repeats a piece with escapes and multi-byte characters while it fits below `size`.
  LongEvent& pattern_to(std::size_t size) {
    constexpr std::string_view source = "x\\r\\n\\\"\\\\\xC3\xA9\\t\\u0001\xF0\x9F\x98\x80/";
    constexpr std::string_view shown = "x  \\\"\\\\\xC3\xA9\\t\\u0001\xF0\x9F\x98\x80/";
    while (line_.size() + source.size() <= size) add(source, shown);
    return fill_to(size);
  }
  // The finished line (without line feed) when the closing `"}` is to end at `size` bytes.
  std::string line_of(std::size_t size) {
    fill_to(size - 2);
    return line_ + "\"}";
  }
  const std::string& text() const { return text_; }

 private:
  std::string line_;
  std::string text_;
};

struct LongCase {
  std::string input;
  std::string output;
};

struct LongCaseMaker {
  const char* name;
  LongCase (*make)();
};

LongCase line_of_100000_bytes() {
  LongEvent event;
  event.pattern_to(99998);
  std::string line = event.line_of(100000);
  return {line + "\n", records(event.text())};
}

LongCase characters_straddling_blocks() {
  LongEvent event;
  event.fill_to(65535).add("\xE2\x82\xAC", "\xE2\x82\xAC");           // bytes 65535 to 65537
  event.fill_to(131071).add("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80");  // bytes 131071 to 131074
  event.fill_to(196607).add("\xC3\xA9", "\xC3\xA9");                  // bytes 196607 and 196608
  event.fill_to(262142).add("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80");  // bytes 262142 to 262145
  event.fill_to(327678).add("\\r\\n", "  ");                          // bytes 327678 to 327681
  event.fill_to(524286).add("\\u00e9", "\xC3\xA9");                   // bytes 524286 to 524291
  std::string line = event.line_of(540000);
  return {line + "\n" + event_line("next") + "\n", records(event.text()) + records("next")};
}

LongCase line_feed_last_in_a_block() {
  LongEvent event;
  std::string line = event.line_of(262143);  // its line feed is byte 262143
  return {line + "\n" + event_line("next") + "\n", records(event.text()) + records("next")};
}

LongCase line_feed_first_in_a_block() {
  LongEvent event;
  std::string line = event.line_of(262144);  // its line feed is byte 262144
  return {line + "\n" + event_line("next") + "\n", records(event.text()) + records("next")};
}

LongCase carriage_return_and_line_feed_split() {
  LongEvent event;
  std::string line = event.line_of(262143);  // \r is byte 262143, \n byte 262144
  return {line + "\r\n" + event_line("next") + "\r\n", records(event.text()) + records("next")};
}

// Record lines of 1023, 1024 and 1025 bytes, line feed included, and one whose multi-byte
// character lies across byte 1024.
LongCase records_around_1024_bytes() {
  LongCase made;
  for (const std::size_t letters : {std::size_t{1009}, std::size_t{1010}, std::size_t{1011}}) {
    const std::string text(letters, 'a');
    made.input += event_line(text) + "\n";
    made.output += records(text);
  }
  const std::string across = std::string(1014, 'a') + "\xC3\xA9";
  made.input += event_line(across) + "\n";
  made.output += records(across);
  return made;
}

LongCase line_of_two_megabytes() {
  LongEvent event;
  event.pattern_to(2 * 1024 * 1024 - 2);
  std::string line = event.line_of(2 * 1024 * 1024);
  return {line + "\n" + event_line("next") + "\n", records(event.text()) + records("next")};
}

class LongLine : public testing::TestWithParam<std::tuple<LongCaseMaker, StreamKind>> {};

TEST_P(LongLine, IsDeliveredWhole) {
  const LongCase made = std::get<0>(GetParam()).make();
  RunOptions options;
  options.stdin_kind = std::get<1>(GetParam());
  const RunResult result = run_with_input(made.input, options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, made.output));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLine,
    testing::Combine(
        testing::Values(LongCaseMaker{"Of100000Bytes", line_of_100000_bytes},
                        LongCaseMaker{"CharactersStraddlingBlocks", characters_straddling_blocks},
                        LongCaseMaker{"LineFeedLastInABlock", line_feed_last_in_a_block},
                        LongCaseMaker{"LineFeedFirstInABlock", line_feed_first_in_a_block},
                        LongCaseMaker{"CarriageReturnAndLineFeedSplit",
                                      carriage_return_and_line_feed_split},
                        LongCaseMaker{"RecordsAround1024Bytes", records_around_1024_bytes},
                        LongCaseMaker{"OfTwoMegabytes", line_of_two_megabytes}),
        testing::Values(StreamKind::Pipe, StreamKind::File)),
    [](const testing::TestParamInfo<std::tuple<LongCaseMaker, StreamKind>>& case_info) {
      return std::get<0>(case_info.param).name + stream_kind_name(std::get<1>(case_info.param));
    });

// Input that holds records, notices and a blank line, for the stream cases below.
const std::string mixed_input =
    "{\n" + event_line("a") + "\n[1,]\n\n" + event_line("b") + "\n  x\n";
const std::string mixed_notices = notice("EOF while parsing an object at line 1 column 1") +
                                  notice("trailing comma at line 1 column 4") +
                                  notice("expected value at line 1 column 1");

TEST(EmptyInput, EndsAtOnceWithoutAWord) {
  RunOptions options;
  options.stdin_kind = StreamKind::DevNull;
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, ""));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

const std::string read_notice_posix =
    "kestrilon: error reading input: Bad file descriptor (os error 9)\n";
const std::string read_notice_windows =
    "kestrilon: error reading input: Access denied. (os error 5)\n";
const std::string write_notice_posix =
    "kestrilon: error writing output: Bad file descriptor (os error 9)\n";
const std::string write_notice_windows =
    "kestrilon: error writing output: Access denied. (os error 5)\n";

// The kinds of handle the launcher gives the Windows program for its input, output and error.
using WindowsHandles = std::array<const char*, 3>;

struct HandleCase {
  const char* name;
  // The POSIX form: the kinds of descriptor of input, output and error.
  std::array<StreamKind, 3> posix;
  // The Windows forms, each run through the launcher.
  std::vector<WindowsHandles> windows;
  std::string input;
  int status;
  std::string out;
  std::string err_posix;
  std::string err_windows;
};

// Streams that are not there, and streams that are there but refuse the call. A stream that is
// not there is quiet: no input, records or notices vanish. One that refuses is a failure like any
// other, on both platforms alike.
class Handles : public testing::TestWithParam<HandleCase> {};

TEST_P(Handles, ArePassedOverOrReported) {
  const HandleCase& c = GetParam();
  std::vector<RunOptions> runs;
  if (!on_windows()) {
    RunOptions options;
    options.stdin_kind = c.posix[0];
    options.stdout_kind = c.posix[1];
    options.stderr_kind = c.posix[2];
    runs.push_back(options);
  } else {
    for (const WindowsHandles& handles : c.windows) {
      RunOptions options;
      options.command = windows_launch(handles[0], handles[1], handles[2]);
      if (options.command.empty()) GTEST_SKIP() << "KESTRILON_LAUNCH names no launcher";
      runs.push_back(options);
    }
  }
  for (RunOptions& options : runs) {
    SCOPED_TRACE(options.command.empty() ? "" : options.command.back());
    const RunResult result = run_with_input(c.input, options);
    EXPECT_TRUE(exited_with(result, c.status));
    EXPECT_TRUE(same_bytes(result.out, c.out));
    EXPECT_TRUE(same_bytes(result.err, on_windows() ? c.err_windows : c.err_posix));
    if (c.status == 0 && options.stdin_kind == StreamKind::Pipe && !options.command.empty()) {
      EXPECT_TRUE(result.input_complete) << describe(result);
    }
  }
}

const std::string some_input = "{\n" + event_line("a") + "\n";
const std::string first_notice = notice("EOF while parsing an object at line 1 column 1");

INSTANTIATE_TEST_SUITE_P(
    Streams, Handles,
    testing::Values(
        HandleCase{.name = "InputNotThere",
                   .posix = {StreamKind::Closed, StreamKind::Pipe, StreamKind::Pipe},
                   .windows = {{"null", "inherit", "inherit"},
                               {"invalid", "inherit", "inherit"},
                               {"closed", "inherit", "inherit"}},
                   .input = "",
                   .status = 0,
                   .out = "",
                   .err_posix = "",
                   .err_windows = ""},
        HandleCase{.name = "InputOpenForWritingOnly",
                   .posix = {StreamKind::WrongWay, StreamKind::Pipe, StreamKind::Pipe},
                   .windows = {{"write-only", "inherit", "inherit"}},
                   .input = "",
                   .status = 1,
                   .out = "",
                   .err_posix = read_notice_posix,
                   .err_windows = read_notice_windows},
        HandleCase{
            .name = "InputIsADirectory",
            .posix = {StreamKind::Directory, StreamKind::Pipe, StreamKind::Pipe},
            .windows = {{"directory", "inherit", "inherit"}},
            .input = "",
            .status = 1,
            .out = "",
            .err_posix = "kestrilon: error reading input: Is a directory (os error 21)\n",
            .err_windows = "kestrilon: error reading input: Invalid function. (os error 1)\n"},
        HandleCase{.name = "OutputNotThere",
                   .posix = {StreamKind::Pipe, StreamKind::Closed, StreamKind::Pipe},
                   .windows = {{"inherit", "null", "inherit"}},
                   .input = mixed_input,
                   .status = 0,
                   .out = "",
                   .err_posix = mixed_notices,
                   .err_windows = mixed_notices},
        HandleCase{.name = "OutputOpenForReadingOnly",
                   .posix = {StreamKind::Pipe, StreamKind::WrongWay, StreamKind::Pipe},
                   .windows = {{"inherit", "read-only", "inherit"}},
                   .input = some_input,
                   .status = 1,
                   .out = "",
                   .err_posix = first_notice + write_notice_posix,
                   .err_windows = first_notice + write_notice_windows},
        HandleCase{.name = "OutputIsADirectory",
                   .posix = {StreamKind::Pipe, StreamKind::Directory, StreamKind::Pipe},
                   .windows = {{"inherit", "directory", "inherit"}},
                   .input = some_input,
                   .status = 1,
                   .out = "",
                   .err_posix = first_notice + write_notice_posix,
                   .err_windows = first_notice + write_notice_windows},
        HandleCase{.name = "ErrorNotThere",
                   .posix = {StreamKind::Pipe, StreamKind::Pipe, StreamKind::Closed},
                   .windows = {{"inherit", "inherit", "null"}},
                   .input = mixed_input,
                   .status = 0,
                   .out = records("a") + records("b"),
                   .err_posix = "",
                   .err_windows = ""},
        // The notice cannot be written: the fatal stop, after the records of the lines before.
        HandleCase{.name = "ErrorOpenForReadingOnly",
                   .posix = {StreamKind::Pipe, StreamKind::Pipe, StreamKind::WrongWay},
                   .windows = {{"inherit", "inherit", "read-only"}},
                   .input = event_line("a") + "\n{\n" + event_line("b") + "\n",
                   .status = 101,
                   .out = records("a"),
                   .err_posix = "",
                   .err_windows = ""}),
    [](const testing::TestParamInfo<HandleCase>& case_info) { return case_info.param.name; });

// Output that goes nowhere: every line is still read and every notice written.
class SilentOutput : public testing::TestWithParam<StreamKind> {};

TEST_P(SilentOutput, StillReadsAllAndReportsEveryLine) {
  RunOptions options;
  options.stdout_kind = GetParam();
  const RunResult result = run_with_input(mixed_input, options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(result.input_complete) << describe(result);
  EXPECT_TRUE(same_bytes(result.err, mixed_notices));
}

INSTANTIATE_TEST_SUITE_P(Streams, SilentOutput, testing::Values(StreamKind::DevNull),
                         [](const testing::TestParamInfo<StreamKind>& case_info) {
                           return stream_kind_name(case_info.param);
                         });

// An error stream that goes nowhere: notices vanish, records are all written.
class SilentErrorStream : public testing::TestWithParam<StreamKind> {};

TEST_P(SilentErrorStream, LosesTheNoticesOnly) {
  RunOptions options;
  options.stderr_kind = GetParam();
  const RunResult result = run_with_input(mixed_input, options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("a") + records("b")));
}

INSTANTIATE_TEST_SUITE_P(Streams, SilentErrorStream, testing::Values(StreamKind::DevNull),
                         [](const testing::TestParamInfo<StreamKind>& case_info) {
                           return stream_kind_name(case_info.param);
                         });

struct FullOutputCase {
  const char* name;
  std::string input;
  std::string err;
  int status;
};

const std::string write_failure = full_device_failure();

// Output to a full device: the first record fails, is reported once, and ends the run.
class FullOutput : public testing::TestWithParam<FullOutputCase> {};

TEST_P(FullOutput, ReportsTheFirstFailedWriteAndStops) {
  RunOptions options;
  options.stdout_kind = StreamKind::DevFull;
  const RunResult result = run_with_input(GetParam().input, options);
  EXPECT_TRUE(exited_with(result, GetParam().status));
  EXPECT_TRUE(same_bytes(result.err, GetParam().err));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FullOutput,
    testing::Values(
        FullOutputCase{"EventLines", event_line("a") + "\n" + event_line("b") + "\n", write_failure,
                       1},
        FullOutputCase{"NoticeThenEvent", "{\n" + event_line("a") + "\n[\n",
                       notice("EOF while parsing an object at line 1 column 1") + write_failure, 1},
        FullOutputCase{"NothingToWrite", "{\n[\n5\n",
                       notice("EOF while parsing an object at line 1 column 1") +
                           notice("EOF while parsing a list at line 1 column 1"),
                       0}),
    [](const testing::TestParamInfo<FullOutputCase>& case_info) { return case_info.param.name; });

TEST(BrokenOutput, PipeWithoutReaderEndsTheRunQuietly) {
  RunOptions options;
  options.stdout_kind = StreamKind::BrokenPipe;
  const RunResult result = run_with_input("{\n" + event_line("a") + "\n[\n", options);
  EXPECT_TRUE(exited_with(result, 0));
  // The notice of the first line is written; the line after the failed record is not handled.
  EXPECT_TRUE(same_bytes(result.err, notice("EOF while parsing an object at line 1 column 1")));
}

// With --summary, a closed output still ends quietly, and the summary counts the lines read until
// then: the event whose records could not all go out among them.
TEST(BrokenOutput, SummaryCountsTheLinesReadUntilThen) {
  RunOptions options;
  options.stdout_kind = StreamKind::BrokenPipe;
  options.command = command_under_test();
  options.command.push_back("--summary");
  const RunResult result = run_with_input("{\n" + event_line("a") + "\n[\n", options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(
      result.err, notice("EOF while parsing an object at line 1 column 1") +
                      "kestrilon: summary: 2 lines read, 1 event, 0 passed over, 1 refused\n"));
}

// The reader of the output goes away after two records: the run ends at the next write, with
// status 0 and no signal, and does not wait for or read any further input.
TEST(BrokenOutput, ReaderLeavingAfterTwoRecordsStopsTheRun) {
  RunOptions options;
  options.close_stdout_after_lines = 2;
  const std::string first = event_line("a") + "\n";
  const std::string second = event_line("b") + "\n";
  options.input = {
      FeedStep{first},
      FeedStep{second, 1, Gate{GateKind::StdoutClosed}},
      FeedStep{event_line("c") + "\n{\n", 1, Gate{GateKind::ChildExited}},
  };
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(result.gates_met[1]) << "the output was never closed by the harness";
  EXPECT_TRUE(result.gates_met[2]) << "the run did not end while more input was held back";
  EXPECT_FALSE(result.input_complete);
  EXPECT_LE(result.input_accepted, first.size() + second.size());
  const std::string expected = records("a");
  EXPECT_TRUE(expected.starts_with(result.out)) << result.out;
  EXPECT_GE(result.out.size(), expected.find("{\"text\""));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// The reader goes away while a record far longer than the pipe holds is being written: that
// write fails part way, and the run still ends quietly with status 0.
TEST(BrokenOutput, ReaderLeavingDuringALongRecordStopsTheRun) {
  RunOptions options;
  options.close_stdout_after_lines = 1;
  LongEvent event;
  event.pattern_to(2 * 1024 * 1024);
  options.input = {FeedStep{event.line_of(2 * 1024 * 1024 + 2) + "\n"},
                   FeedStep{event_line("c") + "\n{\n", 1, Gate{GateKind::ChildExited}}};
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(result.gates_met[1]) << "the run did not end while more input was held back";
  EXPECT_TRUE(same_bytes(result.err, ""));
}

// The consumer is a stream socket that it closes with records unread while the program waits to
// write more, which resets the connection: that write fails with the reset, later ones with a
// broken pipe. Either way the consumer has gone, and the run ends as for a closed pipe, quietly
// with status 0.
TEST(BrokenOutput, SocketReaderLeavingEndsTheRunQuietly) {
  if (on_windows()) GTEST_SKIP() << "a Unix socket means nothing to the Windows program";
  std::string input;
  for (int n = 0; n < 5000; ++n) input += event_line("record " + std::to_string(n)) + "\n";
  RunOptions options;
  // All the input is there at once: the program waits only for room to write.
  options.stdin_kind = StreamKind::File;
  options.stdout_kind = StreamKind::Socket;
  options.close_stdout_after_lines = 2;
  options.input = {FeedStep{input}};
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.err, ""));
  EXPECT_LT(result.out.size(), records("record 1").size() * 5000);
}

// Streams that are non-blocking, as another program may leave a terminal or pipe, or a parent
// set the file description it shares: the input arrives in bursts after pauses, the first only
// after the program found nothing to read, and the consumer starts reading a second late, when
// far more records and notices wait than a pipe holds. Everything arrives as from blocking
// streams.
TEST(NonBlockingStreams, CarryEveryRecordAndNoticeToASlowConsumer) {
  std::string input;
  std::string out;
  std::string err;
  for (int n = 0; n < 20000; ++n) {
    const std::string text = "record " + std::to_string(n);
    input += event_line(text) + "\n";
    out += records(text);
    if (n % 10 == 0) {
      input += "[1,]\n";
      err += notice("trailing comma at line 1 column 4");
    }
  }
  RunOptions options;
  options.nonblocking_child_ends = true;
  options.output_read_delay = std::chrono::milliseconds(1000);
  constexpr std::chrono::milliseconds pause{300};
  const std::size_t third = input.size() / 3;
  options.input = {FeedStep{input.substr(0, third), 1, Gate{}, pause},
                   FeedStep{input.substr(third, third), 1, Gate{}, pause},
                   FeedStep{input.substr(2 * third), 1, Gate{}, pause}};
  const RunResult result = run_process(options);
  EXPECT_TRUE(exited_with(result, 0)) << describe(result);
  EXPECT_TRUE(same_bytes(result.out, out));
  EXPECT_TRUE(same_bytes(result.err, err));
}

// An error stream that fails: the first notice stops the run with status 101 after every
// record of the lines before it, and no later line is handled.
class FailingErrorStream : public testing::TestWithParam<StreamKind> {};

TEST_P(FailingErrorStream, FirstNoticeEndsTheRunWithStatus101) {
  RunOptions options;
  options.stderr_kind = GetParam();
  const RunResult result = run_with_input(
      event_line("a") + "\n" + event_line("b") + "\n{\n" + event_line("c") + "\n[\n", options);
  EXPECT_TRUE(exited_with(result, 101));
  EXPECT_TRUE(same_bytes(result.out, records("a") + records("b")));
}

TEST_P(FailingErrorStream, WritesNothingElseWhenTheFirstLineIsBad) {
  RunOptions options;
  options.stderr_kind = GetParam();
  const RunResult result = run_with_input("{\n" + event_line("a") + "\n", options);
  EXPECT_TRUE(exited_with(result, 101));
  EXPECT_TRUE(same_bytes(result.out, ""));
}

// A summary that cannot be written fails as a notice does, after every record.
TEST_P(FailingErrorStream, SummaryEndsTheRunWithStatus101) {
  RunOptions options;
  options.stderr_kind = GetParam();
  options.command = command_under_test();
  options.command.push_back("--summary");
  const RunResult result = run_with_input(event_line("a") + "\n" + event_line("b") + "\n", options);
  EXPECT_TRUE(exited_with(result, 101));
  EXPECT_TRUE(same_bytes(result.out, records("a") + records("b")));
}

INSTANTIATE_TEST_SUITE_P(Streams, FailingErrorStream,
                         testing::Values(StreamKind::BrokenPipe, StreamKind::DevFull),
                         [](const testing::TestParamInfo<StreamKind>& case_info) {
                           return stream_kind_name(case_info.param);
                         });

// More output than the file-size limit allows: the write past it fails and is reported, where
// the limit's signal would end the process without a word.
TEST(FullOutput, FileSizeLimitIsReportedWithStatus1) {
  if (on_windows()) GTEST_SKIP() << "Windows has no file-size limit";
  RunOptions options;
  options.stdout_kind = StreamKind::File;
  options.file_size_limit = 4096;
  std::string input;
  std::string expected;
  for (int n = 0; n < 100; ++n) {
    input += event_line("record " + std::to_string(n)) + "\n";
    expected += records("record " + std::to_string(n));
  }
  const RunResult result = run_with_input(input, options);
  EXPECT_TRUE(exited_with(result, 1));
  EXPECT_TRUE(
      same_bytes(result.err, "kestrilon: error writing output: File too large (os error 27)\n"));
  EXPECT_EQ(result.out.size(), 4096u);
  EXPECT_TRUE(expected.starts_with(result.out));
}

// Two runs share one error pipe, as runs appending to one log or writing to one terminal do:
// each notice arrives whole, none torn by the other run's.
TEST(SharedErrorStream, NoticesOfTwoRunsStayWhole) {
  constexpr std::size_t lines = 20000;
  const std::string bad = "[1,]\n{\"a\" 1}\n";
  std::string input;
  for (std::size_t n = 0; n < lines / 2; ++n) input += bad;

  std::string path = temp_path_template("shared");
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  const bool written =
      ::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  ::close(fd);
  ASSERT_TRUE(written);

  RunOptions options;
  options.command = {"/bin/sh", "-c",
                     "\"$@\" <\"$0\" & first=$!; \"$@\" <\"$0\"; second=$?; wait $first; "
                     "exit $(( $? | second ))",
                     path};
  for (const std::string& word : command_under_test()) options.command.push_back(word);
  const RunResult result = run_process(options);
  ::unlink(path.c_str());
  EXPECT_TRUE(exited_with(result, 0));
  const std::string first = notice("trailing comma at line 1 column 4");
  const std::string second = notice("expected `:` at line 1 column 6");
  std::size_t torn = 0;
  std::size_t whole = 0;
  std::size_t at = 0;
  while (at < result.err.size()) {
    const std::size_t end = result.err.find('\n', at);
    const std::string_view line =
        std::string_view(result.err).substr(at, end == std::string::npos ? end : end - at + 1);
    if (line == first || line == second) {
      ++whole;
    } else {
      ++torn;
    }
    at = end == std::string::npos ? result.err.size() : end + 1;
  }
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(whole, 2 * lines);
}

TEST(Memory, ExhaustionAbortsWithItsMessage) {
  if (on_windows()) GTEST_SKIP() << "no address-space limit for the Windows build";
  if (built_with_address_sanitizer()) {
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  }
  if (run_under_emulator()) {
    GTEST_SKIP() << "qemu-user does not bound the memory of the program it runs by RLIMIT_AS";
  }
  RunOptions options;
  options.address_space_limit = std::uint64_t{256} << 20;
  // 600 MB of one line without a line feed, streamed: more than the limit lets the line hold.
  options.input = {FeedStep{R"({"type":"event","envelope":")"},
                   FeedStep{std::string(std::size_t{1} << 20, 'x'), 600}};
  const RunResult result = run_process(options);
  EXPECT_EQ(result.signal, SIGABRT) << describe(result);
  EXPECT_TRUE(
      std::regex_match(result.err, std::regex("memory allocation of [0-9]+ bytes failed\n")))
      << result.err;
  EXPECT_TRUE(same_bytes(result.out, ""));
  EXPECT_FALSE(result.input_complete);
}

}  // namespace
}  // namespace kestrilon::e2e
