// Input shaped to hurt: nesting far past the limit, strings and objects of many megabytes, a line
// of a gigabyte without a line feed, NUL bytes, and every kind of malformed UTF-8 at every place in
// a line, the edge of the input block included. The large shapes run the built program through
// real pipes (streamed from a generator, never held in a file); the UTF-8 shapes run the line loop
// in-process, where the input block's edge can be placed exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "fake_platform.h"
#include "reference/parse_json.h"
#include "streams/input_reader.h"
#include "streams/process.h"
#include "translator/line_loop.h"

namespace kestrilon::e2e {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The column of the 128th opening bracket of `text`, where the nesting limit refuses it (valid
// as long as nothing closes before it).
std::size_t column_of_128th_opening(std::string_view text) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '[' || text[i] == '{') && ++seen == 128) return i + 1;
  }
  return 0;
}

RunOptions generous() {
  RunOptions options;
  // A safety net against a run that never ends, not a speed check: the shapes here take seconds.
  options.timeout = std::chrono::minutes(5);
  return options;
}

TEST(HostileShapes, NestingPastTheLimitIsRefusedAtThe128thBracket) {
  const std::string brackets(100000, '[');
  const std::string chain = repeated("[{\"\":", 50000);
  // 127 open at once, the top-level object included, is the most that reads well.
  const std::string deepest = R"({"type":"event","envelope":"deep","d":)" +
                              repeated("[{\"\":", 63) + "0" + repeated("}]", 63) + "}";
  const std::string one_deeper = R"({"type":"event","envelope":"deep","d":)" +
                                 repeated("[{\"\":", 63) + "[0]" + repeated("}]", 63) + "}";
  const RunResult result = run_with_input(brackets + "\n" + chain + "\n" + deepest + "\n" +
                                              one_deeper + "\n" + event_line("after") + "\n",
                                          generous());
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("deep") + records("after")));
  EXPECT_TRUE(
      same_bytes(result.err, notice("recursion limit exceeded at line 1 column 128") +
                                 notice("recursion limit exceeded at line 1 column " +
                                        std::to_string(column_of_128th_opening(chain))) +
                                 notice("recursion limit exceeded at line 1 column " +
                                        std::to_string(column_of_128th_opening(one_deeper)))));
}

TEST(HostileShapes, StringOf100Megabytes) {
  const std::string text(std::size_t{100} << 20, 's');
  const RunResult result = run_with_input(event_line(text) + "\n", generous());
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records(text)));
  EXPECT_TRUE(same_bytes(result.err, ""));
}

TEST(HostileShapes, ObjectOfAMillionKeys) {
  std::string line = R"({"type":"other",)";
  for (int key = 0; key < 1000000; ++key) line += "\"k" + std::to_string(key) + "\":" + "0,";
  line += R"("type":"event","envelope":"keys"})";
  const RunResult result = run_with_input(line + "\n" + line.substr(1) + "\n", generous());
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("keys")));
  EXPECT_TRUE(same_bytes(result.err, notice("trailing characters at line 1 column 7")));

  // The value-building reader holds every member, the last of a repeated key.
  const auto value = json::parse_json(line);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value().as_object().size(), 1000002u);
  EXPECT_EQ(value.value().get_member("type")->as_string(), "event");
}

TEST(HostileShapes, GigabyteLineWithoutALineFeed) {
  // Streamed in slices of a mebibyte: the line is exactly 2^30 bytes, a quotation mark and then
  // letters, and ends with the input.
  constexpr std::size_t kSlice = std::size_t{1} << 20;
  RunOptions options = generous();
  options.input = {FeedStep{"\"" + std::string(kSlice - 1, 'g')},
                   FeedStep{std::string(kSlice, 'g'), 1023}};
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = run_process(options);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(result.input_complete);
  EXPECT_TRUE(same_bytes(result.out, ""));
  EXPECT_TRUE(
      same_bytes(result.err, notice("EOF while parsing a string at line 1 column 1073741824")));
  std::printf("a line of 1 GiB took %.1f s\n", seconds);
}

TEST(HostileShapes, NulBytes) {
  using namespace std::string_literals;
  const std::string input = "{\"type\":\"event\",\"envelope\":\"a\0b\"}\n"s + "\0\n"s +
                            "{\"a\":1}\0\n"s + "\0"s + event_line("x") + "\n" + "[1,\0 2]\n"s +
                            event_line("a\\u0000b") + "\n";
  const RunResult result = run_with_input(input);
  EXPECT_TRUE(exited_with(result, 0));
  EXPECT_TRUE(same_bytes(result.out, records("a\\u0000b")));
  EXPECT_TRUE(same_bytes(
      result.err,
      notice(
          "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 30") +
          notice("expected value at line 1 column 1") +
          notice("trailing characters at line 1 column 8") +
          notice("expected value at line 1 column 1") +
          notice("expected value at line 1 column 4")));
}

// ---------------------------------------------------------------------------------------------
// Malformed UTF-8, in-process.

struct Shape {
  const char* name;
  std::string bytes;
};

const Shape kShapes[] = {
    {"OverlongSlash2", "\xC0\xAF"},
    {"OverlongC1", "\xC1\xBF"},
    {"OverlongSlash3", "\xE0\x80\xAF"},
    {"OverlongLast3", "\xE0\x9F\xBF"},
    {"OverlongSlash4", "\xF0\x80\x80\xAF"},
    {"OverlongLast4", "\xF0\x8F\xBF\xBF"},
    {"SurrogateFirst", "\xED\xA0\x80"},
    {"SurrogateLast", "\xED\xBF\xBF"},
    {"Above10FFFF", "\xF4\x90\x80\x80"},
    {"LeadF5", "\xF5\x80\x80\x80"},
    {"LeadF7", "\xF7\xBF\xBF\xBF"},
    {"FiveBytes", "\xF8\x88\x80\x80\x80"},
    {"SixBytes", "\xFC\x84\x80\x80\x80\x80"},
    {"ByteFE", "\xFE"},
    {"ByteFF", "\xFF"},
    {"CutTwo", "\xC3"},
    {"CutThree", "\xE2\x82"},
    {"CutFour", "\xF0\x9F\x98"},
    {"LoneContinuation", "\x80"},
    {"LoneContinuationBF", "\xBF"},
    {"TwoContinuations", "\x80\x80"},
    {"ContinuationAfterWhole", "\xC3\xA9\xA9"},
};

struct LoopRun {
  std::string out;
  std::string err;
};

// Runs the line loop over `input` delivered whole: every read fills the input block, so the block
// edges lie at multiples of its size.
LoopRun run_loop(const std::string& input) {
  streams::FakePlatform platform;
  platform.add_input(input);
  auto streams = std::make_unique<streams::StandardStreams>(platform);
  EXPECT_EQ(translator::run_line_loop(*streams), translator::LoopEnd::InputEnded);
  return {platform.written(streams::StandardStream::Output),
          platform.written(streams::StandardStream::Error)};
}

const std::string kUtf8Notice = notice("stream did not contain valid UTF-8");

TEST(HostileShapes, MalformedUtf8AnywhereSkipsThatLineOnly) {
  constexpr std::size_t kBlock = streams::kInputBufferSize;
  std::size_t cases = 0;
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::string& bad = shape.bytes;
    const std::string before = event_line("before") + "\n";
    const std::string after = event_line("after") + "\n";
    struct Placed {
      std::string where;
      std::string input;
      std::string out;
    };
    std::vector<Placed> placed = {
        {"start", before + bad + "{\"a\":1}\n" + after, records("before") + records("after")},
        {"middle", before + event_line("ab" + bad + "cd") + "\n" + after,
         records("before") + records("after")},
        {"end", before + event_line("x") + bad + "\n" + after,
         records("before") + records("after")},
        {"end of input", before + event_line("x") + bad, records("before")},
    };
    // Across the block edge: the bad bytes begin up to their length before it, and at it.
    for (std::size_t back = 0; back <= bad.size(); ++back) {
      // A first line that fills the block up to where the bad line's envelope begins.
      const std::string head = R"({"type":"event","envelope":")";
      const std::string letters(kBlock - back - 2 * head.size() - 3, 'f');
      const std::string first = event_line(letters) + "\n";
      ASSERT_EQ(first.size() + head.size(), kBlock - back);
      placed.push_back({"block edge -" + std::to_string(back),
                        first + head + bad + "z\"}\n" + after,
                        records(letters) + records("after")});
    }
    for (const Placed& p : placed) {
      SCOPED_TRACE(p.where);
      ++cases;
      const LoopRun run = run_loop(p.input);
      EXPECT_TRUE(same_bytes(run.out, p.out));
      EXPECT_TRUE(same_bytes(run.err, kUtf8Notice));
    }
  }
  RecordProperty("utf8_cases", static_cast<int>(cases));
}

}  // namespace
}  // namespace kestrilon::e2e
