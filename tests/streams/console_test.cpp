// The console text rules, driven by a scripted console.
#include "streams/console.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernels/kernels.h"
#include "streams/growable_buffer.h"
#include "streams/input_reader.h"
#include "streams/platform.h"
#include "streams/stream_error.h"

namespace kestrilon::streams {
namespace {

// A console that answers reads from a script and records every write.
class ScriptedConsole final : public ConsoleApi {
 public:
  /// One answer to read_console: units typed, or an error.
  struct Read {
    Read(std::u16string typed, std::uint32_t error_left = 0)
        : units(std::move(typed)), last_error(error_left) {}
    Read(StreamError failure) : error(failure) {}

    std::u16string units;
    std::uint32_t last_error = 0;
    std::optional<StreamError> error;
  };

  std::deque<Read> reads;
  /// How many units each read asked for, and with which wake-up mask.
  std::vector<std::size_t> asked;
  std::vector<std::uint32_t> masks;

  std::uint32_t code_page = 437;
  /// The most units (or bytes) one write takes.
  std::size_t write_limit = std::numeric_limits<std::size_t>::max();
  std::optional<StreamError> write_error;
  std::vector<std::u16string> unit_writes;
  std::vector<std::string> byte_writes;

  Result<std::size_t, StreamError> read_console(std::span<Utf16Unit> units,
                                                std::uint32_t wakeup_mask) override {
    asked.push_back(units.size());
    masks.push_back(wakeup_mask);
    if (reads.empty()) {
      ADD_FAILURE() << "read past the end of the script";
      return Failure{StreamError::platform(6, StreamErrorKind::InvalidHandle)};
    }
    Read read = reads.front();
    reads.pop_front();
    last_error_ = read.last_error;
    if (read.error) return Failure{*read.error};
    EXPECT_LE(read.units.size(), units.size()) << "the script answers more than was asked";
    std::copy(read.units.begin(), read.units.end(), units.begin());
    return read.units.size();
  }

  std::uint32_t last_error() const override { return last_error_; }

  Result<std::size_t, StreamError> write_console(std::span<const Utf16Unit> units) override {
    if (write_error) return Failure{*write_error};
    const std::size_t taken = std::min(units.size(), write_limit);
    unit_writes.emplace_back(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
  }

  std::uint32_t output_code_page() const override { return code_page; }

  Result<std::size_t, StreamError> write_bytes(std::span<const char> bytes) override {
    if (write_error) return Failure{*write_error};
    const std::size_t taken = std::min(bytes.size(), write_limit);
    byte_writes.emplace_back(bytes.data(), taken);
    return taken;
  }

  /// Everything the console was given as text, in order.
  std::u16string shown() const {
    std::u16string all;
    for (const auto& units : unit_writes) all += units;
    return all;
  }

 private:
  std::uint32_t last_error_ = 0;
};

using Read = ScriptedConsole::Read;

const StreamError kSurrogateError = StreamError::fixed(FixedError::ConsoleInputSurrogate);
const StreamError kNotUtf8Error = StreamError::fixed(FixedError::ConsoleOutputNotUtf8);

bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

class ConsoleInputTest : public ::testing::Test {
 protected:
  /// One read into a block the size of the input reader's.
  Result<std::string, StreamError> read() {
    std::array<char, kInputBufferSize> buffer;
    const auto stored = read_console_input(console_, state_, buffer);
    if (!stored) return Failure{stored.error()};
    return std::string(buffer.data(), stored.value());
  }

  /// Reads once per scripted answer and gives the bytes of each (or "<error>").
  std::vector<std::string> read_all(std::vector<Read> script) {
    console_.reads.assign(script.begin(), script.end());
    std::vector<std::string> results;
    while (!console_.reads.empty()) {
      const auto got = read();
      results.push_back(got ? got.value() : "<error>");
    }
    return results;
  }

  ScriptedConsole console_;
  ConsoleInputState state_;
};

TEST_F(ConsoleInputTest, AsksForAFullReadThatCtrlZWakesUp) {
  EXPECT_EQ(read_all({{u"abc\r\n"}}), std::vector<std::string>{"abc\r\n"});
  EXPECT_EQ(console_.asked, std::vector<std::size_t>{4096});
  EXPECT_EQ(console_.masks, std::vector<std::uint32_t>{0x04000000});
}

TEST_F(ConsoleInputTest, CtrlZEndsTheInputOrHandsOverWhatWasTypedBeforeIt) {
  struct Case {
    std::vector<Read> script;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // At the start of a read: 0 bytes, the end of input.
      {{{u"\x1A"}}, {""}},
      // After "abc": the three bytes without a line end; Enter then finishes the line.
      {{{u"abc\x1A"}, {u"def\r\n"}}, {"abc", "def\r\n"}},
      // Or a Ctrl-Z at the start of the next read ends the input after "abc".
      {{{u"abc\x1A"}, {u"\x1A"}, {u"\x1A"}}, {"abc", "", ""}},
      // Only the Ctrl-Z that ended the read is dropped, not one pasted before it.
      {{{u"a\x1A\x1A"}}, {"a\x1A"}},
      // A pair split by Ctrl-Z: the high surrogate is held over it and paired by the next read.
      {{{u"ab\xD83D\x1A"}, {u"\xDE00\r\n"}}, {"ab", "\xF0\x9F\x98\x80\r\n"}},
      {{{u"\xD83D\x1A"}, {u"\xDE00\r\n"}}, {"\xF0\x9F\x98\x80\r\n"}},
      // A high surrogate held over Ctrl-Z and followed by a Ctrl-Z alone is unpaired: its line
      // fails, and one more Ctrl-Z ends the input.
      {{{u"{\"type\":\"event\",\"envelope\":\"ab\"}\xD83D\x1A"}, {u"\x1A"}, {u"\x1A"}},
       {"{\"type\":\"event\",\"envelope\":\"ab\"}", "<error>", ""}},
      {{{u"\xD83D\x1A"}, {u"\x1A"}, {u"\x1A"}}, {"<error>", ""}},
      // So is one that a full read held, when the next read brings nothing at all.
      {{{u"x\xD83D"}, {u""}, {u""}}, {"x", "<error>", ""}},
  };
  for (const Case& c : cases) {
    ConsoleInputState fresh;
    state_ = fresh;
    EXPECT_EQ(read_all(c.script), c.expected) << c.expected.front();
  }
}

TEST_F(ConsoleInputTest, SurrogatePairSplitBetweenReadsIsDeliveredWhole) {
  EXPECT_EQ(read_all({{u"x\xD83D"}, {u"\xDE00\r\n"}}),
            (std::vector<std::string>{"x", "\xF0\x9F\x98\x80\r\n"}));
  // The held unit goes first, so the second read asks for one unit fewer.
  EXPECT_EQ(console_.asked, (std::vector<std::size_t>{4096, 4095}));
}

TEST_F(ConsoleInputTest, ReadOfAHighSurrogateAloneAsksAgainInsteadOfEndingTheInput) {
  EXPECT_EQ(read_all({{u"\xD83D"}, {u"\xDE00"}}), std::vector<std::string>{"\xF0\x9F\x98\x80"});
}

// The console as the input reader meets it, so that what reaches the line loop can be seen.
class ConsolePlatform final : public Platform {
 public:
  explicit ConsolePlatform(ScriptedConsole& console) : console_(console) {}

  Result<std::size_t, StreamError> read(StandardStream, std::span<char> buffer) override {
    // The end of the script is the end of input, once nothing read is left over.
    if (console_.reads.empty() && state_.pending_count == 0) return std::size_t{0};
    return read_console_input(console_, state_, buffer);
  }
  Result<std::size_t, StreamError> write(StandardStream, std::span<const char> bytes) override {
    return bytes.size();
  }
  Result<Done, StreamError> wait_until_ready(StandardStream) override { return Done{}; }
  std::string error_message(std::int32_t) const override { return "?"; }
  bool is_terminal(StandardStream) override { return true; }
  bool input_is_output() override { return false; }
  std::vector<std::string> expand_wildcards(std::string_view) override { return {}; }
  Result<FileHandle, StreamError> open_file(std::string_view) override {
    return Failure{StreamError::platform(2, StreamErrorKind::Other)};
  }
  Result<std::size_t, StreamError> read_file(FileHandle, std::span<char>) override {
    return std::size_t{0};
  }
  void close_file(FileHandle) override {}

 private:
  ScriptedConsole& console_;
  ConsoleInputState state_;
};

// The lines the input reader delivers from `script`, "<error>" for a failed one, up to the end.
std::vector<std::string> lines_of(std::vector<Read> script) {
  ScriptedConsole console;
  console.reads.assign(script.begin(), script.end());
  ConsolePlatform platform(console);
  InputReader input(platform);
  std::vector<std::string> lines;
  for (;;) {
    const auto got = input.read_until_line_feed();
    if (got && got.value().empty()) break;
    lines.push_back(got ? std::string(got.value().data(), got.value().size()) : "<error>");
    if (lines.size() > 10) break;
  }
  return lines;
}

// A line with an unpaired surrogate goes as a whole with one error, however many reads of 4096
// units it spans and wherever in them the surrogate is, and the next line is read as usual.
TEST(ConsoleLines, LineWithAnUnpairedSurrogateFailsWhole) {
  const std::u16string next = u"{\"type\":\"event\",\"envelope\":\"next\"}\r\n";
  const std::u16string a4096(4096, u'a');
  struct Case {
    const char* name;
    std::vector<Read> reads;
  };
  std::vector<Case> cases = {
      {"high surrogate first, then a record",
       {{u"\xD800" + std::u16string(4095, u'a')},
        {u"{\"type\":\"event\",\"envelope\":\"smuggled\"}\r\n"}}},
      {"low surrogate first", {{u"\xDC00" + std::u16string(4095, u'a')}, {a4096}, {u"b\r\n"}}},
      {"high surrogate in a middle read",
       {{a4096},
        {std::u16string(2000, u'a') + u"\xD800" + std::u16string(2095, u'a')},
        {u"b\r\n"}}},
      {"low surrogate in a middle read",
       {{a4096},
        {std::u16string(2000, u'a') + u"\xDC00" + std::u16string(2095, u'a')},
        {u"b\r\n"}}},
      {"high surrogate ending the first read, not completed by the next",
       {{std::u16string(4095, u'a') + u"\xD800"}, {std::u16string(4095, u'a')}, {u"b\r\n"}}},
      {"high surrogate in the last read", {{a4096}, {a4096}, {u"bb\xD800\r\n"}}},
      {"low surrogate in the last read", {{a4096}, {a4096}, {u"bb\xDC00\r\n"}}},
      {"low surrogate just before the line end", {{a4096}, {u"b\xDC00\r\n"}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reads.push_back({next});
    EXPECT_EQ(lines_of(c.reads), (std::vector<std::string>{
                                     "<error>", "{\"type\":\"event\",\"envelope\":\"next\"}\r\n"}));
  }
}

// Typed: a line, a lone high surrogate, Ctrl-Z three times. The line with the surrogate fails
// whole, however much of it was handed over before the Ctrl-Z, and the input then ends.
TEST(ConsoleLines, LoneHighSurrogateBeforeCtrlZFailsItsLine) {
  for (const std::u16string line :
       {u"{\"type\":\"event\",\"envelope\":\"ab\"}", u"{\"type\":\"event\",\"envelope\":\"ab"}) {
    EXPECT_EQ(lines_of({{line + u"\xD83D\x1A"}, {u"\x1A"}, {u"\x1A"}}),
              std::vector<std::string>{"<error>"});
  }
}

TEST(ConsoleLines, OtherLinesInTheSameReadAreKept) {
  EXPECT_EQ(lines_of({{u"one\r\nt\xDC00o\r\nthree\r\n"}, {u"four\r\n"}}),
            (std::vector<std::string>{"one\r\n", "<error>", "three\r\n", "four\r\n"}));
  EXPECT_EQ(lines_of({{u"one\r\nt\xD800"}, {u"o\r\nthree\r\n"}}),
            (std::vector<std::string>{"one\r\n", "<error>", "three\r\n"}));
  // A pair split between reads is no unpaired surrogate; a Ctrl-Z after a failed line still
  // hands over what came before it.
  EXPECT_EQ(lines_of({{u"x\xD83D"}, {u"\xDE00\xDC00\r\nab\x1A"}, {u"c\r\n"}}),
            (std::vector<std::string>{"<error>", "abc\r\n"}));
}

TEST_F(ConsoleInputTest, UnpairedSurrogateIsTheFixedError) {
  console_.reads = {{u"\xDC00"}};
  const auto failed = read();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kSurrogateError);
}

TEST_F(ConsoleInputTest, EmptyReadCutShortByCtrlCIsRepeated) {
  EXPECT_EQ(read_all({{u"", 995}, {u"", 995}, {u"ok\r\n"}}), std::vector<std::string>{"ok\r\n"});
  EXPECT_EQ(console_.asked.size(), 3u);
  // An empty read with any other last error is the end of input.
  EXPECT_EQ(read_all({{u"", 0}}), std::vector<std::string>{""});
}

TEST_F(ConsoleInputTest, ConvertsToUtf8AndAFullReadFitsTheInputBlock) {
  EXPECT_EQ(read_all({{u"caf\u00E9 \u2603 \U0001F600\r\n"}}),
            std::vector<std::string>{"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80\r\n"});

  // 4096 units of three bytes each, 12288 bytes, fit the input block in one read.
  static_assert(kConsoleReadUnits * 3 <= kInputBufferSize);
  const std::u16string euros(4096, u'\u20AC');
  console_.reads = {{euros}};
  const auto full = read();
  ASSERT_TRUE(full);
  EXPECT_EQ(full.value().size(), kConsoleReadUnits * 3);
  EXPECT_EQ(full.value().substr(0, 6), "\xE2\x82\xAC\xE2\x82\xAC");

  // A held surrogate and 4095 units still fit.
  console_.reads = {{std::u16string(4095, u'\u20AC') + u"\xD83D"},
                    {u"\xDE00" + std::u16string(4094, u'\u20AC')}};
  const auto first = read();
  const auto second = read();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.value().size(), 4095u * 3);
  EXPECT_EQ(second.value().size(), 4u + 4094u * 3);
  EXPECT_EQ(second.value().substr(0, 4), "\xF0\x9F\x98\x80");
}

TEST_F(ConsoleInputTest, NeverAsksForMoreUnitsThanTheBufferHolds) {
  console_.reads = {{u"\u20AC\u20AC"}};
  std::array<char, 7> small;
  const auto stored = read_console_input(console_, state_, small);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.value(), 6u);
  EXPECT_EQ(console_.asked, std::vector<std::size_t>{2});

  std::array<char, 5> too_small;
  const auto refused = read_console_input(console_, state_, too_small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), kErrorInsufficientBuffer);
}

TEST_F(ConsoleInputTest, ConsoleErrorIsReturnedAndKeepsTheHeldUnit) {
  const StreamError broken = StreamError::platform(6, StreamErrorKind::InvalidHandle);
  console_.reads = {{u"a\xD83D"}, {broken}, {u"\xDE00"}};
  ASSERT_TRUE(read());
  const auto failed = read();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), broken);
  const auto resumed = read();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed.value(), "\xF0\x9F\x98\x80");
}

class ConsoleOutputTest : public ::testing::Test {
 protected:
  Result<std::size_t, StreamError> write(std::string_view bytes) {
    return write_console_output(console_, state_, bytes);
  }

  /// Offers the rest again until all of `bytes` is taken, as the writers' loops do.
  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto taken = write(bytes);
      ASSERT_TRUE(taken);
      ASSERT_GT(taken.value(), 0u);
      ASSERT_LE(taken.value(), bytes.size());
      bytes.remove_prefix(taken.value());
    }
  }

  ScriptedConsole console_;
  ConsoleOutputState state_;
};

TEST_F(ConsoleOutputTest, LegacyCodePageGetsTheTextAsUtf16) {
  const std::string_view record = "{\"text\":\"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80\"}\n";
  const auto taken = write(record);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken.value(), record.size());
  EXPECT_EQ(console_.unit_writes,
            std::vector<std::u16string>{u"{\"text\":\"caf\u00E9 \u2603 \U0001F600\"}\n"});
  EXPECT_TRUE(console_.byte_writes.empty());
}

TEST_F(ConsoleOutputTest, CharacterSplitBetweenWritesIsHeldUntilComplete) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  const std::u16string expected = u"a\u00E9\u20AC\U0001F600z";
  for (std::size_t split = 0; split <= text.size(); ++split) {
    console_ = ScriptedConsole{};
    state_ = ConsoleOutputState{};
    const std::string_view front = std::string_view(text).substr(0, split);
    const std::string_view back = std::string_view(text).substr(split);
    for (const std::string_view part : {front, back}) {
      const auto taken = write(part);
      ASSERT_TRUE(taken) << split;
      // The unfinished character counts as taken.
      EXPECT_EQ(taken.value(), part.size()) << split;
    }
    EXPECT_EQ(console_.shown(), expected) << split;
    for (const auto& units : console_.unit_writes) {
      EXPECT_FALSE(is_high_surrogate(units.back())) << split;
    }
  }

  // One byte at a time: nothing reaches the console until a character is whole.
  console_ = ScriptedConsole{};
  for (const char byte : std::string_view("\xF0\x9F\x98\x80")) {
    const auto taken = write(std::string_view(&byte, 1));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.value(), 1u);
  }
  EXPECT_EQ(console_.unit_writes, std::vector<std::u16string>{u"\U0001F600"});
}

TEST_F(ConsoleOutputTest, BytesThatAreNotUtf8Fail) {
  const std::vector<std::string_view> bad_writes[] = {
      {"\xFF"},
      {"ab\x80"},
      {"\xC0\xAF"},
      {"\xED\xA0\x80"},
      {"\xF4\x90\x80\x80"},
      {"\xE2\x28\xA1"},
      // A held lead byte that the next write does not continue.
      {"\xE2", "A"},
  };
  for (const auto& writes : bad_writes) {
    console_ = ScriptedConsole{};
    state_ = ConsoleOutputState{};
    std::optional<StreamError> failure;
    for (const std::string_view bytes : writes) {
      const auto taken = write(bytes);
      if (!taken) failure = taken.error();
    }
    ASSERT_TRUE(failure) << writes.front();
    EXPECT_EQ(*failure, kNotUtf8Error);
    EXPECT_TRUE(console_.unit_writes.empty());
    // The bad bytes are not kept: what follows is written as usual.
    write_all("ok");
    EXPECT_EQ(console_.shown(), u"ok");
  }
}

TEST_F(ConsoleOutputTest, WriteConvertsAtMost4096BytesCutAtACharacterBoundary) {
  struct Case {
    std::string text;
    std::u16string shown;
    std::size_t first_taken;
  };
  const Case cases[] = {
      {std::string(5000, 'a'), std::u16string(5000, u'a'), 4096},
      // A character straddling the 4096th byte waits for the next write.
      {std::string(4095, 'a') + "\xC3\xA9z", std::u16string(4095, u'a') + u"\u00E9z", 4095},
      {std::string(4094, 'a') + "\xF0\x9F\x98\x80", std::u16string(4094, u'a') + u"\U0001F600",
       4094},
      {std::string(4093, 'a') + "\xF0\x9F\x98\x80", std::u16string(4093, u'a') + u"\U0001F600",
       4093},
      {std::string(4092, 'a') + "\xF0\x9F\x98\x80", std::u16string(4092, u'a') + u"\U0001F600",
       4096},
  };
  for (const Case& c : cases) {
    console_ = ScriptedConsole{};
    state_ = ConsoleOutputState{};
    const auto taken = write(c.text);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.value(), c.first_taken);
    write_all(std::string_view(c.text).substr(taken.value()));
    EXPECT_EQ(console_.shown(), c.shown);
  }
}

TEST_F(ConsoleOutputTest, PartialConsoleWriteReportsTheBytesOfTheUnitsTaken) {
  console_.write_limit = 2;
  const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80z";
  const auto first = write(text);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value(), 3u);  // "a" and the two bytes of U+00E9
  write_all(text.substr(first.value()));
  EXPECT_EQ(console_.shown(), u"a\u00E9\U0001F600z");

  // A held character that the console does not take stays held.
  console_ = ScriptedConsole{};
  state_ = ConsoleOutputState{};
  ASSERT_TRUE(write("\xC3"));
  console_.write_limit = 0;
  const auto refused = write("\xA9");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.value(), 0u);
  console_.write_limit = 8;
  write_all("\xA9");
  EXPECT_EQ(console_.shown(), u"\u00E9");
}

TEST_F(ConsoleOutputTest, ConsoleErrorIsReturned) {
  const StreamError closed = StreamError::platform(232, StreamErrorKind::BrokenPipe);
  console_.write_error = closed;
  const auto failed = write("abc\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), closed);
}

// The console decodes each write by itself, so under code page 65001 a write must not end inside
// a character either, or the console shows replacement characters.
TEST_F(ConsoleOutputTest, Utf8CodePageCutsLongTextAtACharacterBoundary) {
  for (const std::string_view character : {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
    for (const std::size_t start :
         {std::size_t{4093}, std::size_t{4094}, std::size_t{4095}, std::size_t{4096}}) {
      SCOPED_TRACE(std::to_string(character.size()) + "-byte character at byte " +
                   std::to_string(start));
      console_ = ScriptedConsole{};
      console_.code_page = kUtf8CodePage;
      state_ = ConsoleOutputState{};
      const std::string text = std::string(start, 'x') + std::string(character) + "\xE6\x97\xA5\n";
      write_all(text);
      std::string shown;
      for (const std::string& bytes : console_.byte_writes) {
        EXPECT_TRUE(kernels::is_valid_utf8(bytes)) << bytes.size();
        EXPECT_LE(bytes.size(), kConsoleWriteBytes);
        shown += bytes;
      }
      EXPECT_EQ(shown, text);
    }
  }
}

TEST_F(ConsoleOutputTest, Utf8CodePagePassesTheBytesUnchanged) {
  console_.code_page = kUtf8CodePage;
  write_all("caf\xC3\xA9\n");
  // Not checked either: the console takes the bytes as they are.
  write_all("\xFF\xE2");
  EXPECT_EQ(console_.byte_writes, (std::vector<std::string>{"caf\xC3\xA9\n", "\xFF\xE2"}));
  EXPECT_TRUE(console_.unit_writes.empty());

  // A byte held under another code page goes out in front of the next ones.
  console_ = ScriptedConsole{};
  ASSERT_TRUE(write("\xC3"));
  console_.code_page = kUtf8CodePage;
  const auto taken = write("\xA9!");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken.value(), 2u);
  EXPECT_EQ(console_.byte_writes, std::vector<std::string>{"\xC3\xA9!"});
}

}  // namespace
}  // namespace kestrilon::streams
