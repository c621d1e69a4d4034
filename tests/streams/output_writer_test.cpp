/*
 * Drives OutputWriter and ErrorWriter against a scripted FakePlatform and compares the bytes
 * offered by each write call, so the tests pin where writes are cut as well as what gets through.
 * Standard output is held in a buffer until a line feed, a lack of room or a flush; a standard
 * error notice is offered whole, and a fatal report follows if it fails. Faults are set by call
 * number, counted per stream with failed calls included, so adding a write to a test shifts the
 * faults after it.
 */
#include "streams/output_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"

namespace kestrilon::streams {
namespace {

using Writes = std::vector<std::string>;
constexpr StandardStream kOut = StandardStream::Output;
constexpr StandardStream kErr = StandardStream::Error;

class OutputWriterTest : public testing::Test {
 protected:
  void write_ok(std::string_view bytes) { ASSERT_TRUE(out_.write_all(bytes).ok()) << bytes; }
  Writes writes() const { return platform_.offered(kOut); }

  // Declared before out_, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  FakePlatform platform_;
  OutputWriter out_{platform_};
};

// A record line of `size` bytes, its line feed included.
std::string record_line(std::size_t size) {
  // The fixed text is 9 bytes before the filler and 3 after it, so size 1024 gets 1012 filler
  // bytes. A size below 12 would wrap round in the subtraction.
  return "{\"text\":\"" + std::string(size - 12, 'r') + "\"}\n";
}

TEST_F(OutputWriterTest, LineOfBufferSizeInPiecesIsOneWriteAtItsLineFeed) {
  const std::string line = record_line(kOutputBufferSize);
  ASSERT_EQ(line.size(), 1024u);
  for (int round = 0; round < 2; ++round) {
    write_ok(std::string_view(line).substr(0, 9));
    write_ok(std::string_view(line).substr(9, 1000));
    write_ok(std::string_view(line).substr(1009, 14));
    // 9 + 1000 + 14 = 1023 bytes are held here, so the only writes are those of earlier rounds.
    EXPECT_EQ(writes().size(), static_cast<std::size_t>(round));
    write_ok("\n");
    ASSERT_TRUE(out_.flush().ok());
    EXPECT_EQ(writes().size(), static_cast<std::size_t>(round + 1));
    EXPECT_EQ(writes().back(), line);
  }
}

TEST_F(OutputWriterTest, LongerLineInPiecesTakesSeveralWritesInOrder) {
  const std::string line = record_line(kOutputBufferSize + 1);
  write_ok(std::string_view(line).substr(0, 500));
  write_ok(std::string_view(line).substr(500, 524));
  write_ok("\n");
  // 500 + 524 bytes fill the buffer of 1024 exactly, which leaves no room for the line feed: the
  // full buffer goes out first, then the line feed on its own.
  EXPECT_EQ(writes(), (Writes{line.substr(0, 1024), "\n"}));
  // Nothing of it was left behind.
  ASSERT_TRUE(out_.flush().ok());
  EXPECT_EQ(writes().size(), 2u);
}

TEST_F(OutputWriterTest, WholeLinesGoOutAtOnceAndTheTailWaits) {
  write_ok("one\ntwo\nth");
  EXPECT_EQ(writes(), (Writes{"one\ntwo\n"}));
  write_ok("ree");
  EXPECT_EQ(writes().size(), 1u);
  // The line feed completes the held "th" and "ree", which leave together with it as one write,
  // while "four" stays for the flush.
  write_ok("\nfour");
  EXPECT_EQ(writes(), (Writes{"one\ntwo\n", "three\n"}));
  ASSERT_TRUE(out_.flush().ok());
  ASSERT_TRUE(out_.flush().ok());
  EXPECT_EQ(writes(), (Writes{"one\ntwo\n", "three\n", "four"}));
}

TEST_F(OutputWriterTest, LargePieceWithoutLineFeedGoesStraightThrough) {
  const std::string big(kOutputBufferSize, 'b');
  write_ok(big);
  EXPECT_EQ(writes(), (Writes{big}));
  write_ok("xy");
  // 1500 bytes cannot join the held "xy", so "xy" is written first to keep the order, and the
  // piece then goes out as a write of its own.
  write_ok(std::string(1500, 'c'));
  EXPECT_EQ(writes(), (Writes{big, "xy", std::string(1500, 'c')}));
  // A piece that just fills what is left is kept.
  write_ok(std::string(1000, 'd'));
  write_ok(std::string(24, 'e'));
  EXPECT_EQ(writes().size(), 3u);
  ASSERT_TRUE(out_.flush().ok());
  EXPECT_EQ(writes().back(), std::string(1000, 'd') + std::string(24, 'e'));
}

TEST_F(OutputWriterTest, ShortInterruptedAndBlockedWritesAreContinued) {
  platform_.limit_writes(kOut, 7);
  // Calls 2, 4 and 7 take nothing, so the same bytes are offered again after each. The 21-byte
  // line uses calls 1 to 5, with 7 bytes taken by calls 1, 3 and 5; the 15 buffered bytes use
  // calls 6 to 9, which take 7, 0, 7 and 1.
  platform_.fail_write_at(kOut, 2, interrupted_error());
  platform_.fail_write_at(kOut, 4, would_block_error());
  platform_.fail_write_at(kOut, 7, would_block_error());
  const std::string line = "0123456789abcdefghij\n";
  write_ok(line);  // straight to the platform
  write_ok("ABCDEFGHIJKL");
  write_ok("MN\n");  // through the buffer
  EXPECT_EQ(platform_.written(kOut), line + "ABCDEFGHIJKLMN\n");
  EXPECT_EQ(writes(),
            (Writes{line, line.substr(7), line.substr(7), line.substr(14), line.substr(14),
                    "ABCDEFGHIJKLMN\n", "HIJKLMN\n", "HIJKLMN\n", "\n"}));
  // Each write that would block is repeated only after a wait for the output.
  EXPECT_EQ(platform_.waits(), (std::vector<StandardStream>{kOut, kOut}));
}

TEST_F(OutputWriterTest, ZeroByteWriteNamesThePath) {
  platform_.take_zero_at(kOut, 1);
  auto straight = out_.write_all("line\n");
  ASSERT_FALSE(straight.ok());
  EXPECT_EQ(straight.error(), StreamError::fixed(FixedError::WriteZero));

  write_ok("held");
  platform_.take_zero_at(kOut, 2);
  auto buffered = out_.flush();
  ASSERT_FALSE(buffered.ok());
  EXPECT_EQ(buffered.error(), StreamError::fixed(FixedError::WriteZeroBuffered));
  // The failed flush keeps "held"; nothing of the line refused earlier is in the buffer with it.
  EXPECT_EQ(out_.buffered(), 4u);
}

TEST_F(OutputWriterTest, BrokenPipeIsReturnedOnEveryPath) {
  platform_.fail_write_at(kOut, 1, broken_pipe_error(), true);
  auto straight = out_.write_all("a\n");
  ASSERT_FALSE(straight.ok());
  EXPECT_EQ(straight.error(), broken_pipe_error());
  write_ok("b");
  auto flushed = out_.flush();
  ASSERT_FALSE(flushed.ok());
  EXPECT_EQ(flushed.error(), broken_pipe_error());
}

// An invalid handle counts as success and the bytes are dropped, so nothing piles up in the
// buffer; written() is empty because a failed call takes no bytes.
TEST_F(OutputWriterTest, InvalidHandleIsASilentSink) {
  platform_.fail_write_at(kOut, 1, invalid_handle_error(), true);
  write_ok("a\nb");
  write_ok(std::string(3000, 'c'));
  write_ok("\n");
  EXPECT_TRUE(out_.flush().ok());
  EXPECT_EQ(out_.buffered(), 0u);
  EXPECT_EQ(platform_.written(kOut), "");
}

TEST_F(OutputWriterTest, FailedFlushKeepsTheUnwrittenRest) {
  platform_.limit_writes(kOut, 10);
  write_ok("0123456789abcdefghijklmnopqrst");
  // Calls 1 and 2 take 20 of the 30 bytes before call 3 fails. The fault covers that call only, so
  // the next flush sends the remaining 10 without repeating the first 20.
  platform_.fail_write_at(kOut, 3, no_space_error());
  auto failed = out_.flush();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), no_space_error());
  EXPECT_EQ(out_.buffered(), 10u);
  ASSERT_TRUE(out_.flush().ok());
  EXPECT_EQ(platform_.written(kOut), "0123456789abcdefghijklmnopqrst");
}

TEST_F(OutputWriterTest, LineLeftByAFailureGoesBeforeTheNextPartialLine) {
  write_ok("ab");
  platform_.fail_write_at(kOut, 1, no_space_error());
  // The line feed completes "abc\n" in the buffer, and those 4 bytes stay there when the write
  // fails.
  EXPECT_FALSE(out_.write_all("c\n").ok());
  EXPECT_EQ(out_.buffered(), 4u);
  // A finished line is already waiting, so this write sends it again before holding "d", though
  // "d" has no line feed itself.
  write_ok("d");
  EXPECT_EQ(writes(), (Writes{"abc\n", "abc\n"}));
  EXPECT_EQ(out_.buffered(), 1u);
}

TEST_F(OutputWriterTest, WritePiecesStopsAtTheFirstFailure) {
  platform_.fail_write_at(kOut, 2, broken_pipe_error(), true);
  std::vector<bool> answers;
  auto result = write_pieces(out_, [&](auto put) {
    // The loop goes on after a failure, but put then answers false without reaching the platform:
    // "third\n" is absent from the writes.
    for (std::string_view piece : {"first\n", "second\n", "third\n"}) answers.push_back(put(piece));
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), broken_pipe_error());
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(writes(), (Writes{"first\n", "second\n"}));
}

// write_line(text) must be write_all(text) then write_all("\n"), call for call: after whatever
// the buffer holds, for texts around the buffer's size, and with short, empty and failing writes.
TEST(OutputWriterLine, IsTheSameAsTheTextThenALineFeed) {
  struct Fault {
    std::size_t limit;    // 0: writes take everything
    std::size_t zero_at;  // 0: none
    std::size_t fail_at;  // 0: none
  };
  const Fault faults[] = {{0, 0, 0}, {7, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}, {300, 0, 3}};
  const std::string before[] = {"", "held", "whole line\n", std::string(1000, 'b')};
  const std::size_t sizes[] = {0, 1, 500, 1022, 1023, 1024, 1025, 3000};
  for (const Fault& fault : faults) {
    for (const std::string& held : before) {
      for (const std::size_t size : sizes) {
        for (const bool inner_line_feed : {false, true}) {
          std::string text(size, 't');
          if (inner_line_feed && size > 2) text[size / 2] = '\n';
          FakePlatform platforms[2];
          std::vector<std::string> outcomes;
          for (int way = 0; way < 2; ++way) {
            FakePlatform& platform = platforms[way];
            OutputWriter out(platform);
            ASSERT_TRUE(out.write_all(held).ok());
            if (fault.limit != 0) platform.limit_writes(kOut, fault.limit);
            // Shifted by one for the call that the starting "whole line\n" has already made.
            // Starting text that stays in the buffer has made none, so there the fault strikes one
            // write later: fail_at 1 fails the second write.
            if (fault.zero_at != 0) platform.take_zero_at(kOut, fault.zero_at + 1);
            if (fault.fail_at != 0) {
              platform.fail_write_at(kOut, fault.fail_at + 1, no_space_error());
            }
            Result<Done, StreamError> result = Done{};
            if (way == 0) {
              result = out.write_line(text);
            } else {
              result = out.write_all(text);
              // Skipped after a failure, as the line feed must not follow a text that did not get
              // through.
              if (result) result = out.write_all("\n");
            }
            outcomes.push_back(result ? std::string("ok") : to_text(result.error(), platform));
            // Counting what is left in the buffer makes a difference show even when both ways
            // report the same result.
            outcomes.back() += " buffered " + std::to_string(out.buffered());
          }
          const std::string context =
              "held " + std::to_string(held.size()) + ", size " + std::to_string(size) +
              ", fault " + std::to_string(fault.limit) + "/" + std::to_string(fault.zero_at) + "/" +
              std::to_string(fault.fail_at);
          EXPECT_EQ(outcomes[0], outcomes[1]) << context;
          EXPECT_EQ(platforms[0].offered(kOut), platforms[1].offered(kOut)) << context;
        }
      }
    }
  }
}

class ErrorStreamTest : public testing::Test {
 protected:
  // The message ends in a line feed, yet the expected reports read "Broken pipe (os error 32)":
  // the ending is trimmed before the code is added.
  void SetUp() override { platform_.set_error_message(32, "Broken pipe\n"); }

  FakePlatform platform_;
  ErrorWriter err_{platform_};
  const std::vector<std::string_view> notice_ = {
      "kestrilon: skipping unparseable line: ", "expected value at line 1 column 1", "\n"};
};

// Runs that share one error stream (a terminal, a log opened for appending) must not tear each
// other's notices apart, so each one goes to the platform whole.
TEST_F(ErrorStreamTest, NoticeIsOneWriteShortOrLong) {
  EXPECT_TRUE(print_to_stderr(err_, notice_).ok());
  EXPECT_EQ(platform_.offered(kErr),
            Writes{"kestrilon: skipping unparseable line: expected value at line 1 column 1\n"});
  EXPECT_TRUE(platform_.write_calls(kOut).empty());

  // Almost three times the 1024 bytes of the output buffer, and still one write; the empty piece
  // adds nothing.
  const std::string reason(3000, 'r');
  const std::vector<std::string_view> long_notice = {"kestrilon: error reading input: ", reason, "",
                                                     "\n"};
  FakePlatform platform;
  ErrorWriter err(platform);
  EXPECT_TRUE(print_to_stderr(err, long_notice).ok());
  EXPECT_EQ(platform.offered(kErr), Writes{"kestrilon: error reading input: " + reason + "\n"});
}

TEST_F(ErrorStreamTest, ShortInterruptedBlockedAndSinkWritesSucceed) {
  // Call 1 takes "kestr", so call 2 offers the text from "ilon:" on. Calls 3 and 5 fail and are
  // repeated, and only call 5, which would block, needs a wait.
  platform_.limit_writes(kErr, 5);
  platform_.fail_write_at(kErr, 3, interrupted_error());
  platform_.fail_write_at(kErr, 5, would_block_error());
  EXPECT_TRUE(print_to_stderr(err_, notice_).ok());
  EXPECT_EQ(platform_.waits(), std::vector<StandardStream>{kErr});
  EXPECT_EQ(platform_.written(kErr),
            "kestrilon: skipping unparseable line: "
            "expected value at line 1 column 1\n");
  // After a short write the rest is offered whole.
  EXPECT_EQ(platform_.offered(kErr)[1],
            "ilon: skipping unparseable line: expected value at line 1 column 1\n");

  FakePlatform closed;
  closed.fail_write_at(kErr, 1, invalid_handle_error(), true);
  ErrorWriter vanishing(closed);
  EXPECT_TRUE(print_to_stderr(vanishing, notice_).ok());
  EXPECT_EQ(closed.write_calls(kErr).size(), 1u);
}

TEST_F(ErrorStreamTest, FailedWriteStopsAndWritesTheFatalReport) {
  struct Row {
    const char* name;
    void (*fault)(FakePlatform&);
    std::string written;
  };
  const std::string report =
      "kestrilon: fatal error in thread 'main':\n"
      "failed printing to stderr: ";
  // In the first row the 10 bytes taken are exactly "kestrilon:", which stays ahead of the report.
  // In the others the fault covers call 1 only, so call 2 can carry the report.
  const Row rows[] = {
      {"broken pipe after a short write",
       [](FakePlatform& p) {
         p.limit_writes(kErr, 10);
         p.fail_write_at(kErr, 2, broken_pipe_error());
       },
       "kestrilon:" + report + "Broken pipe (os error 32)\n"},
      {"broken pipe at once",
       [](FakePlatform& p) { p.fail_write_at(kErr, 1, broken_pipe_error()); },
       report + "Broken pipe (os error 32)\n"},
      {"zero bytes taken", [](FakePlatform& p) { p.take_zero_at(kErr, 1); },
       report + "failed to write whole buffer\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    platform.set_error_message(32, "Broken pipe\n");
    row.fault(platform);
    ErrorWriter err(platform);
    EXPECT_FALSE(print_to_stderr(err, notice_).ok());
    // Nothing of the notice follows the failed write; the report follows.
    EXPECT_EQ(platform.written(kErr), row.written);
  }
  // The report, too, is one write.
  platform_.fail_write_at(kErr, 1, broken_pipe_error());
  EXPECT_FALSE(print_to_stderr(err_, notice_).ok());
  EXPECT_EQ(platform_.offered(kErr).size(), 2u);
  EXPECT_EQ(platform_.offered(kErr).back(), report + "Broken pipe (os error 32)\n");
}

TEST_F(ErrorStreamTest, ReportIsWholeWhenLongAndIgnoresItsOwnFailure) {
  const std::string long_message(600, 'm');
  platform_.set_error_message(5, long_message);
  platform_.fail_write_at(kErr, 1, StreamError::platform(5, StreamErrorKind::Other));
  EXPECT_FALSE(print_to_stderr(err_, notice_).ok());
  EXPECT_EQ(platform_.written(kErr),
            "kestrilon: fatal error in thread 'main':\n"
            "failed printing to stderr: " +
                long_message + " (os error 5)\n");

  FakePlatform broken;
  broken.fail_write_at(kErr, 1, broken_pipe_error(), true);
  ErrorWriter err(broken);
  EXPECT_FALSE(print_to_stderr(err, notice_).ok());
  // One call for the notice and one for the report: a report that fails in turn is dropped, and
  // the caller still gets a failure.
  EXPECT_EQ(broken.write_calls(kErr).size(), 2u);
}

}  // namespace
}  // namespace kestrilon::streams
