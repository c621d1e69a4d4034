#include "streams/input_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fake_platform.h"

namespace kestrilon::streams {
namespace {

// One scripted read: bytes, an error, or end of file.
struct EndOfFile {};
using Step = std::variant<std::string, StreamError, EndOfFile>;

// A reader over a scripted platform.
class ReaderHarness {
 public:
  void script(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (const auto* bytes = std::get_if<std::string>(&step)) {
        platform_.add_input(*bytes);
      } else if (const auto* error = std::get_if<StreamError>(&step)) {
        platform_.add_read_error(*error);
      } else {
        platform_.add_end_of_input();
      }
    }
  }

  // Reads one line and writes over it and the padding after it, as the line loop's reader does,
  // which must not change any later line. Gives the line's bytes, "<end>", or "<" and the error's
  // text, then " at byte " and the offset of the first ill-formed byte if there is one, and ">".
  std::string read_one() {
    auto got = reader_.read_until_line_feed();
    if (!got) {
      const LineReadFailure& failure = got.error();
      const bool not_utf8 = failure.error == StreamError::fixed(FixedError::InvalidUtf8);
      EXPECT_EQ(failure.ill_formed_offset.has_value(), not_utf8);
      EXPECT_EQ(failure.skips_line(), not_utf8);
      const std::string at =
          not_utf8 ? " at byte " + std::to_string(*failure.ill_formed_offset) : "";
      return "<" + to_text(failure.error, platform_) + at + ">";
    }
    const std::span<char> line = got.value();
    if (line.empty()) return "<end>";
    std::string bytes(line.data(), line.size());
    std::memset(line.data(), '#', line.size() + InputReader::kLinePadding);
    return bytes;
  }

  // Reads until the first end of input (at most `limit` calls), collecting each outcome.
  std::vector<std::string> read_all(std::size_t limit = 20) {
    std::vector<std::string> outcomes;
    while (outcomes.size() < limit) {
      outcomes.push_back(read_one());
      if (outcomes.back() == "<end>") break;
    }
    return outcomes;
  }

  std::size_t reads() const { return platform_.read_requests().size(); }

  const FakePlatform& platform() const { return platform_; }

 private:
  FakePlatform platform_;
  InputReader reader_{platform_};
};

using Outcomes = std::vector<std::string>;
// Invalid UTF-8 whose first ill-formed byte is `offset` bytes into the line.
std::string invalid_at(std::size_t offset) {
  return "<stream did not contain valid UTF-8 at byte " + std::to_string(offset) + ">";
}

TEST(InputReader, GathersLinesAcrossReads) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    Outcomes expected;
  };
  const Row rows[] = {
      {"empty input", {}, {"<end>"}},
      {"lines split anywhere",
       {"ab", "c\nde", "f\n\ng", EndOfFile{}},
       {"abc\n", "def\n", "\n", "g", "<end>"}},
      {"line ends are kept for the caller",
       {"a\r\nb\r\r\nc\r"},
       {"a\r\n", "b\r\r\n", "c\r", "<end>"}},
      {"NUL bytes pass", {std::string("x\0y\n", 4)}, {std::string("x\0y\n", 4), "<end>"}},
      {"interrupted reads are repeated",
       {interrupted_error(), "x\n", interrupted_error(), interrupted_error(), "y"},
       {"x\n", "y", "<end>"}},
      {"reads that would block are repeated once the input is ready",
       {would_block_error(), "x\n", would_block_error(), would_block_error(), "y"},
       {"x\n", "y", "<end>"}},
      {"broken pipe is the end", {"last", broken_pipe_error()}, {"last", "<end>"}},
      {"invalid handle is the end", {invalid_handle_error()}, {"<end>"}},
      {"other errors are returned",
       {"par", no_space_error(), "tial\n"},
       {"<fake error 28 (os error 28)>", "tial\n", "<end>"}},
      {"invalid line is consumed up to its line feed, its offset counted across reads",
       {"ok\n", "ba", "d\xff", "x\nnext\n"},
       {"ok\n", invalid_at(3), "next\n", "<end>"}},
      {"invalid UTF-8 wins over a read error, which comes next",
       {"abc\xe2", no_space_error(), "z\n"},
       {invalid_at(3), "<fake error 28 (os error 28)>", "z\n", "<end>"}},
      {"last line ends inside a character",
       {"fine\nabc\xe2\x98"},
       {"fine\n", invalid_at(3), "<end>"}},
      {"an ill-formed sequence is found where it starts",
       {"\xc3\xa9\xe2\x98\x83\xf0\x9f\x98\x80\xed\xa0\x80\n", "\xff\n"},
       {invalid_at(9), invalid_at(0), "<end>"}},
      {"a character split between reads is whole",
       {"\xe2", "\x98", "\x83\n"},
       {"\xe2\x98\x83\n", "<end>"}},
      {"one read's check fails: each of its lines is checked alone, the good ones handed over",
       {"a\n\xc3\xa9\n\xe2\x82\nb\xff\n\xc3\xa9\nlast \xe2", "\x82\xac\n"},
       {"a\n", "\xc3\xa9\n", invalid_at(0), invalid_at(1), "\xc3\xa9\n", "last \xe2\x82\xac\n",
        "<end>"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReaderHarness harness;
    harness.script(row.steps);
    EXPECT_EQ(harness.read_all(), row.expected);
  }
}

// A block's lines are checked as UTF-8 a part of many lines at a time: ill-formed lines early and
// late in one part, in the next part and last in the block, read in one piece and in small reads,
// each come out as the one failure they are, and every line around them whole.
TEST(InputReader, IllFormedLinesAmongManyChecked) {
  std::string input;
  Outcomes expected;
  for (std::size_t i = 0; i < 600; ++i) {
    // Three digits, then 90 bytes: two-byte characters or letters.
    std::string line = std::to_string(1000 + i).substr(1);
    for (std::size_t k = 0; k < 45; ++k) line += i % 2 ? "xx" : "\xc3\xa9";
    line += "\n";
    const bool bad = i == 1 || i == 150 || i == 151 || i == 170 || i == 420 || i == 599;
    if (bad) line[23] = '\xff';  // a character's first byte, or a letter
    input += line;
    expected.push_back(bad ? invalid_at(23) : line);
  }
  expected.push_back("<end>");
  for (const std::size_t chunk : {input.size(), std::size_t{1000}}) {
    SCOPED_TRACE(chunk);
    ReaderHarness h;
    std::vector<Step> steps;
    for (std::size_t at = 0; at < input.size(); at += chunk)
      steps.push_back(input.substr(at, chunk));
    h.script(steps);
    EXPECT_EQ(h.read_all(1000), expected);
  }
}

TEST(InputReader, CharacterStraddlingTheBlockEnd) {
  ReaderHarness h;
  // The first read fills the block with the lead byte of "é" as its last byte.
  const std::string text = std::string(kInputBufferSize - 1, 'x') + "\xc3\xa9\n";
  h.script({text});
  EXPECT_EQ(h.read_all(), (Outcomes{text, "<end>"}));
  EXPECT_EQ(h.platform().read_requests(),
            (std::vector<std::size_t>{kInputBufferSize, kInputBufferSize, kInputBufferSize}));
}

TEST(InputReader, HugeLineReadInBlocks) {
  ReaderHarness h;
  const std::string huge = std::string(100000, 'h') + "\n";
  h.script({huge + "next\n" + std::string(30000, 'i') + "\xff\n" + "after"});
  EXPECT_EQ(h.read_one(), huge);
  EXPECT_EQ(h.read_one(), "next\n");
  EXPECT_EQ(h.read_one(), invalid_at(30000));
  EXPECT_EQ(h.read_one(), "after");
  EXPECT_EQ(h.read_one(), "<end>");
  for (const std::size_t request : h.platform().read_requests())
    EXPECT_EQ(request, kInputBufferSize);
}

TEST(InputReader, ReadsAheadAtMostOneBlock) {
  ReaderHarness h;
  h.script({"a\nb\n", "c\n", EndOfFile{}, "late\n"});
  EXPECT_EQ(h.read_one(), "a\n");
  EXPECT_EQ(h.reads(), 1u);
  EXPECT_EQ(h.read_one(), "b\n");
  EXPECT_EQ(h.reads(), 1u);
  EXPECT_EQ(h.read_one(), "c\n");
  EXPECT_EQ(h.reads(), 2u);
  EXPECT_EQ(h.read_one(), "<end>");
  EXPECT_EQ(h.reads(), 3u);
  // After an end the platform is asked again only on the next call, as a terminal needs.
  EXPECT_EQ(h.read_one(), "late\n");
  EXPECT_EQ(h.read_one(), "<end>");
  EXPECT_EQ(h.reads(), 5u);
}

}  // namespace
}  // namespace kestrilon::streams
