#include "translator/line_loop.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace kestrilon::translator {
namespace {

using streams::FakePlatform;
using streams::StandardStream;
using streams::StandardStreams;

const std::string kEvent = R"({"type":"event","envelope":"a\nb"})";
const std::string kRecords =
    "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n{\"text\":\"a b\\r\"}\n{\"commit\":true}\n";

struct Outcome {
  LoopEnd end;
  std::string out;
  std::string err;
};

Outcome run(FakePlatform& platform) {
  StandardStreams streams(platform);
  LoopEnd end = run_line_loop(streams);
  return {end, platform.written(StandardStream::Output), platform.written(StandardStream::Error)};
}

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
  const std::string envelopes[] = {std::string(1009, 'a'), std::string(1010, 'a'),
                                   std::string(1011, 'a'), std::string(400, '"'),
                                   std::string(600, '"')};
  for (const std::string& envelope : envelopes) {
    std::string escaped;
    for (char c : envelope) escaped += c == '"' ? "\\\"" : std::string(1, c);
    const std::string text_line = "{\"text\":\"" + escaped + "\\r\"}\n";
    FakePlatform platform;
    platform.add_input("{\"type\":\"event\",\"envelope\":\"" + escaped + "\"}\n");
    Outcome result = run(platform);
    EXPECT_EQ(result.out,
              "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n" + text_line + "{\"commit\":true}\n")
        << text_line.size();
    const std::vector<std::string> writes = platform.offered(StandardStream::Output);
    if (text_line.size() <= streams::kOutputBufferSize) {
      ASSERT_EQ(writes.size(), 4u) << text_line.size();
      EXPECT_EQ(writes[2], text_line);
    } else {
      EXPECT_GT(writes.size(), 4u) << text_line.size();
    }
  }
}

TEST(LineLoop, BrokenOutputPipeEndsQuietlyAndReadsNoFurther) {
  FakePlatform platform;
  platform.add_input(kEvent + "\n");
  platform.add_input(kEvent + "\n");
  platform.fail_write_at(StandardStream::Output, 3, streams::broken_pipe_error(), true);
  Outcome result = run(platform);
  EXPECT_EQ(result.end, LoopEnd::OutputClosed);
  EXPECT_EQ(exit_status(result.end), 0);
  EXPECT_EQ(result.out, "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(platform.read_requests().size(), 1u);
  EXPECT_EQ(platform.write_calls(StandardStream::Output).size(), 3u);
}

TEST(LineLoop, OtherOutputFailuresAreReportedWithStatusOne) {
  FakePlatform platform;
  platform.set_error_message(28, "No space left on device");
  platform.add_input(kEvent + "\n" + kEvent + "\n");
  platform.fail_write_at(StandardStream::Output, 2, streams::no_space_error(), true);
  Outcome result = run(platform);
  EXPECT_EQ(result.end, LoopEnd::WriteFailed);
  EXPECT_EQ(exit_status(result.end), 1);
  EXPECT_EQ(result.out, "{\"key\":\"ctrl+s\"}\n");
  EXPECT_EQ(result.err, "kestrilon: error writing output: No space left on device (os error 28)\n");
}

TEST(LineLoop, ZeroByteWriteIsAWriteFailure) {
  // A short record is written from the buffer; a text run of 1024 bytes or more goes straight
  // through, after the buffered start of its record.
  const std::string long_event =
      R"({"type":"event","envelope":")" + std::string(2000, 'x') + "\"}\n";
  const std::pair<std::string, std::string> rows[] = {
      {kEvent + "\n", "failed to write the buffered data"},
      {long_event, "failed to write whole buffer"},
  };
  for (const auto& [input, message] : rows) {
    FakePlatform platform;
    platform.add_input(input);
    platform.take_zero_at(StandardStream::Output, input == long_event ? 4 : 1);
    Outcome result = run(platform);
    EXPECT_EQ(result.end, LoopEnd::WriteFailed);
    EXPECT_EQ(result.err, "kestrilon: error writing output: " + message + "\n");
  }
}

TEST(LineLoop, ReadFailureIsReportedWithStatusOne) {
  FakePlatform platform;
  platform.set_error_message(21, "Is a directory");
  platform.add_input(kEvent + "\n");
  platform.add_read_error(streams::StreamError::platform(21, streams::StreamErrorKind::Other));
  platform.add_input(kEvent + "\n");
  Outcome result = run(platform);
  EXPECT_EQ(result.end, LoopEnd::ReadFailed);
  EXPECT_EQ(exit_status(result.end), 1);
  EXPECT_EQ(result.out, kRecords);
  EXPECT_EQ(result.err, "kestrilon: error reading input: Is a directory (os error 21)\n");
}

TEST(LineLoop, EndOfInputCasesAreQuiet) {
  for (auto error : {streams::broken_pipe_error(), streams::invalid_handle_error()}) {
    FakePlatform platform;
    platform.add_input(kEvent);
    platform.add_read_error(error);
    Outcome result = run(platform);
    EXPECT_EQ(result.end, LoopEnd::InputEnded);
    EXPECT_EQ(result.out, kRecords);
    EXPECT_EQ(result.err, "");
  }
}

TEST(LineLoop, FailedNoticeStopsTheRunWithoutReadingFurther) {
  FakePlatform platform;
  platform.set_error_message(32, "Broken pipe");
  platform.add_input(kEvent + "\n");
  platform.add_input("[\n");
  platform.add_input(kEvent + "\n");
  platform.fail_write_at(StandardStream::Error, 1, streams::broken_pipe_error());
  Outcome result = run(platform);
  EXPECT_EQ(result.end, LoopEnd::NoticeFailed);
  EXPECT_EQ(exit_status(result.end), 101);
  EXPECT_EQ(result.out, kRecords);
  EXPECT_EQ(platform.read_requests().size(), 2u);
  // The report goes to the error stream after the failed piece; here that write succeeds.
  EXPECT_NE(result.err.find("'main'"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("failed printing to stderr: Broken pipe (os error 32)\n"),
            std::string::npos)
      << result.err;
}

TEST(LineLoop, InvalidOutputHandleIsASilentSink) {
  FakePlatform platform;
  platform.add_input(kEvent + "\n[\n" + kEvent + "\n");
  platform.fail_write_at(StandardStream::Output, 1, streams::invalid_handle_error(), true);
  Outcome result = run(platform);
  EXPECT_EQ(result.end, LoopEnd::InputEnded);
  EXPECT_EQ(result.err,
            "kestrilon: skipping unparseable line: EOF while parsing a list at line 1 column 1\n");
}

}  // namespace
}  // namespace kestrilon::translator
