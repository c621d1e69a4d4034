// Systematic stream faults through the platform seam. For a realistic input, the N-th read, the
// N-th write to the output and the N-th write to the error stream (a piece of a notice) fail in
// each of the ways the platform can fail, once or from then on, for every N from 1 until the run
// no longer reaches the fault. Each faulty run is held against the run without faults:
//
// - up to the fault it did exactly the same calls with exactly the same bytes;
// - after it, nothing more was read and nothing more written to the output, and the error stream
//   got only what the rules give for that fault (one notice, the fatal report, or nothing);
// - the loop ended the way the rules give, hence with their exit status;
// - once the rest of the output buffer is written out, as at the end of the process, the output
//   is a prefix of the fault-free output in which only the last record, the failing one, may be
//   cut short.
//
// Faults that only end the input (end of file, a broken pipe, a closed handle) or that are
// repeated (an interrupted call, and a call that would block, repeated once the stream is ready)
// must change nothing but where the input ends. Leaks are the sanitizer build's to find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "kernels/kernels.h"
#include "loop_end_name.h"
#include "realistic_input.h"
#include "streams/process.h"
#include "translator/line_loop.h"

namespace kestrilon::translator {
namespace {

using reliability::realistic_input;
using streams::FakePlatform;
using streams::Platform;
using streams::StandardStream;
using streams::StreamError;
using streams::StreamErrorKind;

// One call through the seam, with the bytes it moved.
enum class Op { Read, Write, Wait };
struct Call {
  Op op = Op::Read;
  StandardStream stream = StandardStream::Input;
  bool failed = false;
  std::string bytes;  // delivered by a read, taken by a write

  friend bool operator==(const Call&, const Call&) = default;
};

// Passes every call on to another platform; a decorator below overrides only the calls it
// watches or changes.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override {
    return inner_.read(stream, buffer);
  }
  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override {
    return inner_.write(stream, bytes);
  }
  Result<Done, StreamError> wait_until_ready(StandardStream stream) override {
    return inner_.wait_until_ready(stream);
  }
  std::string error_message(std::int32_t code) const override { return inner_.error_message(code); }
  bool is_terminal(StandardStream stream) override { return inner_.is_terminal(stream); }
  bool input_is_output() override { return inner_.input_is_output(); }
  std::vector<std::string> expand_wildcards(std::string_view pattern) override {
    return inner_.expand_wildcards(pattern);
  }
  Result<streams::FileHandle, StreamError> open_file(std::string_view name) override {
    return inner_.open_file(name);
  }
  Result<std::size_t, StreamError> read_file(streams::FileHandle file,
                                             std::span<char> buffer) override {
    return inner_.read_file(file, buffer);
  }
  void close_file(streams::FileHandle file) override { inner_.close_file(file); }

 protected:
  Platform& inner_;
};

// Passes every call on to a scripted platform and keeps a journal of the stream calls in order.
class JournalPlatform final : public ForwardingPlatform {
 public:
  explicit JournalPlatform(FakePlatform& inner) : ForwardingPlatform(inner) {}

  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override {
    auto got = inner_.read(stream, buffer);
    journal.push_back({Op::Read, stream, !got, got ? std::string(buffer.data(), got.value()) : ""});
    return got;
  }
  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override {
    auto taken = inner_.write(stream, bytes);
    journal.push_back(
        {Op::Write, stream, !taken, taken ? std::string(bytes.data(), taken.value()) : ""});
    return taken;
  }
  Result<Done, StreamError> wait_until_ready(StandardStream stream) override {
    journal.push_back({Op::Wait, stream, false, ""});
    return inner_.wait_until_ready(stream);
  }

  std::vector<Call> journal;
};

// A non-blocking stream that is never ready before it is asked: every read and write first
// reports that it would block, and is passed on once the caller has waited.
class NeverReadyAhead final : public ForwardingPlatform {
 public:
  explicit NeverReadyAhead(Platform& inner) : ForwardingPlatform(inner) {}

  Result<std::size_t, StreamError> read(StandardStream stream, std::span<char> buffer) override {
    if (!take_readiness(stream)) return Failure{streams::would_block_error()};
    return inner_.read(stream, buffer);
  }
  Result<std::size_t, StreamError> write(StandardStream stream,
                                         std::span<const char> bytes) override {
    if (!take_readiness(stream)) return Failure{streams::would_block_error()};
    return inner_.write(stream, bytes);
  }
  Result<Done, StreamError> wait_until_ready(StandardStream stream) override {
    ++waits;
    ready_[static_cast<int>(stream)] = true;
    return Done{};
  }

  std::size_t waits = 0;

 private:
  bool take_readiness(StandardStream stream) {
    const bool ready = ready_[static_cast<int>(stream)];
    ready_[static_cast<int>(stream)] = false;
    return ready;
  }

  bool ready_[3] = {false, false, false};
};

const StreamError kIoError = StreamError::platform(5, StreamErrorKind::Other);
const StreamError kNoSpace = streams::no_space_error();

// Where a fault strikes and what it does.
enum class Target { Read, Output, Error };
enum class Effect {
  FailOnce,            // the call fails with kIoError, later calls work
  FailAlways,          // this call and every later one fail with kNoSpace
  BrokenPipe,          // this call and every later one report a broken pipe
  ClosedHandle,        // this call and every later one report an invalid handle
  TakeZero,            // a write takes 0 bytes (once)
  Interrupt,           // the call is interrupted once, and repeated
  WouldBlock,          // the call would block once, and is repeated once the stream is ready
  PartThenWouldBlock,  // a write takes 1 byte, and the next write to that stream would block
  EndOfFile,           // a read reports end of file, and so does every later one
};

struct Fault {
  Target target;
  Effect effect;
  const char* name;
};

const Fault kFaults[] = {
    {Target::Read, Effect::FailOnce, "ReadFailsOnce"},
    {Target::Read, Effect::Interrupt, "ReadInterrupted"},
    {Target::Read, Effect::WouldBlock, "ReadWouldBlock"},
    {Target::Read, Effect::EndOfFile, "ReadEndOfFile"},
    {Target::Read, Effect::BrokenPipe, "ReadBrokenPipe"},
    {Target::Read, Effect::ClosedHandle, "ReadClosedHandle"},
    {Target::Output, Effect::FailOnce, "WriteFailsOnce"},
    {Target::Output, Effect::FailAlways, "WriteFailsFromThenOn"},
    {Target::Output, Effect::BrokenPipe, "WriteBrokenPipe"},
    {Target::Output, Effect::ClosedHandle, "WriteClosedHandle"},
    {Target::Output, Effect::TakeZero, "WriteTakesZero"},
    {Target::Output, Effect::Interrupt, "WriteInterrupted"},
    {Target::Output, Effect::WouldBlock, "WriteWouldBlock"},
    {Target::Output, Effect::PartThenWouldBlock, "WritePartThenWouldBlock"},
    {Target::Error, Effect::FailOnce, "NoticeFailsOnce"},
    {Target::Error, Effect::FailAlways, "NoticeFailsFromThenOn"},
    {Target::Error, Effect::BrokenPipe, "NoticeBrokenPipe"},
    {Target::Error, Effect::ClosedHandle, "NoticeClosedHandle"},
    {Target::Error, Effect::TakeZero, "NoticeTakesZero"},
    {Target::Error, Effect::Interrupt, "NoticeInterrupted"},
    {Target::Error, Effect::WouldBlock, "NoticeWouldBlock"},
    {Target::Error, Effect::PartThenWouldBlock, "NoticePartThenWouldBlock"},
};

// How the input reaches the loop and how much each write takes.
struct Shape {
  std::size_t chunk;        // bytes per read
  std::size_t write_limit;  // bytes per write, 0 for whole writes
  const char* name;
};

void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.name;
}

const Shape kShapes[] = {
    {64, 0, "SmallReadsWholeWrites"},
    {700, 7, "LargerReadsShortWrites"},
    {streams::kInputBufferSize, 0, "OneBlock"},
};

struct RunRecord {
  LoopEnd end = LoopEnd::InputEnded;
  std::vector<Call> journal;
  std::size_t loop_calls = 0;  // calls made by the loop, before the end-of-process flush
  std::string out;  // after the output buffer's rest was written out, as at the end of the process
  std::string err;
};

std::string taken_bytes(const std::vector<Call>& journal, StandardStream stream) {
  std::string bytes;
  for (const Call& call : journal) {
    if (call.op == Op::Write && call.stream == stream) bytes += call.bytes;
  }
  return bytes;
}

// Runs the loop over `input` read in chunks of `shape.chunk`, with `fault` (if any) at the
// `n`-th call to its target, counted from 1; with `never_ready_ahead`, every call would block
// first.
RunRecord run(std::string_view input, const Shape& shape, const Fault* fault, std::size_t n,
              bool never_ready_ahead = false) {
  FakePlatform fake;
  fake.set_error_message(5, "Input/output error");
  fake.set_error_message(28, "No space left on device");
  // Read i takes chunk i; past the chunks every read is an end of file, which a fault can also
  // strike.
  const std::size_t chunks = (input.size() + shape.chunk - 1) / shape.chunk;
  const bool read_fault = fault != nullptr && fault->target == Target::Read;
  for (std::size_t i = 1; i <= chunks || (read_fault && i <= n); ++i) {
    if (read_fault && i == n) {
      if (fault->effect == Effect::FailOnce) fake.add_read_error(kIoError);
      if (fault->effect == Effect::Interrupt) fake.add_read_error(streams::interrupted_error());
      if (fault->effect == Effect::WouldBlock) fake.add_read_error(streams::would_block_error());
      if (fault->effect == Effect::BrokenPipe || fault->effect == Effect::ClosedHandle) {
        // Every read from here on fails alike; the loop reads at most twice more.
        for (int repeat = 0; repeat < 3; ++repeat) {
          fake.add_read_error(fault->effect == Effect::BrokenPipe
                                  ? streams::broken_pipe_error()
                                  : streams::invalid_handle_error());
        }
      }
      // Past the script, every read is an end of file.
      if (fault->effect == Effect::EndOfFile || fault->effect == Effect::BrokenPipe ||
          fault->effect == Effect::ClosedHandle) {
        break;
      }
    }
    if (i <= chunks) {
      fake.add_input(input.substr((i - 1) * shape.chunk, shape.chunk));
    } else {
      fake.add_end_of_input();
    }
  }
  for (StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
    if (shape.write_limit != 0) fake.limit_writes(stream, shape.write_limit);
    if (fault == nullptr) continue;
    if ((fault->target == Target::Output) != (stream == StandardStream::Output)) continue;
    if (fault->target == Target::Read) continue;
    switch (fault->effect) {
      case Effect::FailOnce:
        fake.fail_write_at(stream, n, kIoError);
        break;
      case Effect::FailAlways:
        fake.fail_write_at(stream, n, kNoSpace, true);
        break;
      case Effect::BrokenPipe:
        fake.fail_write_at(stream, n, streams::broken_pipe_error(), true);
        break;
      case Effect::ClosedHandle:
        fake.fail_write_at(stream, n, streams::invalid_handle_error(), true);
        break;
      case Effect::TakeZero:
        fake.take_zero_at(stream, n);
        break;
      case Effect::Interrupt:
        fake.fail_write_at(stream, n, streams::interrupted_error());
        break;
      case Effect::WouldBlock:
        fake.fail_write_at(stream, n, streams::would_block_error());
        break;
      case Effect::PartThenWouldBlock:
        fake.take_at_most_at(stream, n, 1);
        fake.fail_write_at(stream, n + 1, streams::would_block_error());
        break;
      case Effect::EndOfFile:
        break;
    }
  }

  JournalPlatform platform(fake);
  NeverReadyAhead never_ready(platform);
  auto streams = std::make_unique<streams::StandardStreams>(
      never_ready_ahead ? static_cast<Platform&>(never_ready) : platform);
  RunRecord result;
  result.end = run_line_loop(*streams);
  result.loop_calls = platform.journal.size();
  // What end_process does before the exit.
  (void)streams->output().flush();
  result.journal = platform.journal;
  result.out = taken_bytes(result.journal, StandardStream::Output);
  result.err = taken_bytes(result.journal, StandardStream::Error);
  return result;
}

// The index in `journal` of the `n`-th call to `target`, if the run made that many.
std::optional<std::size_t> nth_call(const std::vector<Call>& journal, Target target,
                                    std::size_t n) {
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const Call& call = journal[i];
    const bool matches = target == Target::Read
                             ? call.op == Op::Read
                             : call.op == Op::Write && call.stream == (target == Target::Output
                                                                           ? StandardStream::Output
                                                                           : StandardStream::Error);
    if (matches && --n == 0) return i;
  }
  return std::nullopt;
}

const std::string kFatalReport =
    "kestrilon: fatal error in thread 'main':\nfailed printing to stderr: ";

// What the error stream must have taken after a fault that stops the run (`tail_notice` is the
// notice for a cut last line, written before a read failure).
std::string expected_error_tail(const Fault& fault, const std::string& tail_notice) {
  const auto text = [&](const StreamError& error) {
    if (error == kIoError) return std::string("Input/output error (os error 5)");
    return std::string("No space left on device (os error 28)");
  };
  switch (fault.target) {
    case Target::Read:
      return tail_notice + "kestrilon: error reading input: " + text(kIoError) + "\n";
    case Target::Output:
      if (fault.effect == Effect::BrokenPipe) return "";
      if (fault.effect == Effect::TakeZero) return "kestrilon: error writing output: <zero>\n";
      return "kestrilon: error writing output: " +
             text(fault.effect == Effect::FailOnce ? kIoError : kNoSpace) + "\n";
    case Target::Error:
      // The report goes to the stream that just failed: it arrives only if that failure was once.
      if (fault.effect == Effect::FailAlways || fault.effect == Effect::BrokenPipe) return "";
      if (fault.effect == Effect::TakeZero) return kFatalReport + "failed to write whole buffer\n";
      return kFatalReport + text(kIoError) + "\n";
  }
  return "";
}

class FaultInjection : public testing::TestWithParam<Shape> {};

TEST_P(FaultInjection, EveryFaultPointKeepsTheInvariants) {
  const Shape& shape = GetParam();
  const std::string input = realistic_input();
  const RunRecord clean = run(input, shape, nullptr, 0);
  ASSERT_EQ(clean.end, LoopEnd::InputEnded);
  ASSERT_FALSE(clean.out.empty());
  ASSERT_FALSE(clean.err.empty());

  std::size_t points = 0;
  for (const Fault& fault : kFaults) {
    for (std::size_t n = 1;; ++n) {
      SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(n));
      const RunRecord faulty = run(input, shape, &fault, n);
      const std::optional<std::size_t> at = nth_call(clean.journal, fault.target, n);
      if (!at) {
        // The fault-free run never made that call, so the faulty one must be the same run.
        EXPECT_EQ(faulty.journal, clean.journal);
        EXPECT_EQ(faulty.end, clean.end);
        break;
      }
      ++points;
      ASSERT_GE(faulty.loop_calls, *at + 1);
      // Up to the fault, the same calls with the same bytes.
      EXPECT_TRUE(std::equal(clean.journal.begin(),
                             clean.journal.begin() + static_cast<std::ptrdiff_t>(*at),
                             faulty.journal.begin()));

      // Faults that change nothing, or only where the input ends.
      if (fault.effect == Effect::Interrupt || fault.effect == Effect::WouldBlock ||
          fault.effect == Effect::PartThenWouldBlock) {
        EXPECT_EQ(faulty.out, clean.out);
        EXPECT_EQ(faulty.err, clean.err);
        EXPECT_EQ(faulty.end, LoopEnd::InputEnded);
        if (fault.effect == Effect::WouldBlock) {
          // The failed call, a wait on its stream, and then the very calls of the clean run: the
          // call is repeated with the same bytes, so a record still reaches the platform in one
          // write.
          ASSERT_GE(faulty.journal.size(), clean.journal.size() + 2);
          const Call& failed = faulty.journal[*at];
          EXPECT_TRUE(failed.failed);
          EXPECT_EQ(faulty.journal[*at + 1], (Call{Op::Wait, failed.stream, false, ""}));
          std::vector<Call> without = faulty.journal;
          without.erase(without.begin() + static_cast<std::ptrdiff_t>(*at),
                        without.begin() + static_cast<std::ptrdiff_t>(*at) + 2);
          EXPECT_EQ(without, clean.journal);
        }
        continue;
      }
      if (fault.effect == Effect::ClosedHandle && fault.target != Target::Read) {
        // A stream without a handle swallows what it is given; the rest of the run is unchanged.
        if (fault.target == Target::Output) {
          EXPECT_EQ(faulty.err, clean.err);
        } else {
          EXPECT_EQ(faulty.out, clean.out);
        }
        EXPECT_EQ(faulty.end, LoopEnd::InputEnded);
        continue;
      }
      // The calls the loop made after the fault.
      const std::vector<Call> after(
          faulty.journal.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
          faulty.journal.begin() + static_cast<std::ptrdiff_t>(faulty.loop_calls));
      // The start of a line that the reader had gathered when the fault struck: the bytes after
      // the last line feed, or after the last end of file, which hands such a start over.
      std::string tail;
      for (std::size_t i = 0; i < *at; ++i) {
        const Call& call = faulty.journal[i];
        if (call.op != Op::Read) continue;
        tail = call.bytes.empty() ? "" : tail + call.bytes;
        tail.erase(0, tail.rfind('\n') + 1);
      }

      if (fault.target == Target::Read && fault.effect != Effect::FailOnce) {
        // The input simply ends here: what follows is the run of a last line without a line feed.
        for (const Call& call : after) EXPECT_TRUE(call.bytes.empty() || call.op != Op::Read);
        const RunRecord rest = run(tail, shape, nullptr, 0);
        EXPECT_EQ(taken_bytes(after, StandardStream::Output), rest.out);
        EXPECT_EQ(taken_bytes(after, StandardStream::Error), rest.err);
        EXPECT_EQ(faulty.end, LoopEnd::InputEnded);
        continue;
      }

      // The fault stops the run: nothing more is read and nothing more written to the output.
      for (const Call& call : after) {
        EXPECT_NE(call.op, Op::Read) << "read after the fault";
        EXPECT_NE(call.stream, StandardStream::Output) << "output written after the fault";
      }
      const LoopEnd expected_end = fault.target == Target::Read         ? LoopEnd::ReadFailed
                                   : fault.target == Target::Error      ? LoopEnd::NoticeFailed
                                   : fault.effect == Effect::BrokenPipe ? LoopEnd::OutputClosed
                                                                        : LoopEnd::WriteFailed;
      EXPECT_EQ(faulty.end, expected_end);
      EXPECT_EQ(exit_status(faulty.end), expected_end == LoopEnd::OutputClosed   ? 0
                                         : expected_end == LoopEnd::NoticeFailed ? 101
                                                                                 : 1);

      // A cut last line that is not UTF-8 still gets its notice before the read failure.
      const std::string tail_notice =
          fault.target == Target::Read && !kernels::is_valid_utf8(tail)
              ? "kestrilon: skipping unparseable line: stream did not contain valid UTF-8\n"
              : "";
      std::string error_tail = taken_bytes(after, StandardStream::Error);
      std::string expected_tail = expected_error_tail(fault, tail_notice);
      if (fault.target == Target::Output && fault.effect == Effect::TakeZero) {
        // Which words depend on whether the record went out from the buffer or straight.
        for (const char* words :
             {"failed to write whole buffer", "failed to write the buffered data"}) {
          if (error_tail.find(words) != std::string::npos) {
            expected_tail.replace(expected_tail.find("<zero>"), 6, words);
          }
        }
      }
      EXPECT_EQ(error_tail, expected_tail);

      // Whole records only, save the failing one, and only records the clean run wrote.
      EXPECT_EQ(clean.out.substr(0, faulty.out.size()), faulty.out);
      if (!faulty.out.empty() && faulty.out.back() != '\n') {
        EXPECT_TRUE(fault.target == Target::Output) << "a record cut short by another fault";
      }
      // Notices are whole lines of the clean run's, save the failing one.
      const std::string notices = faulty.err.substr(0, faulty.err.size() - error_tail.size());
      EXPECT_EQ(clean.err.substr(0, notices.size()), notices);
      if (fault.target != Target::Error) {
        EXPECT_TRUE(notices.empty() || notices.back() == '\n');
      }
    }
  }
  RecordProperty("fault_points", static_cast<int>(points));
  std::printf("%s: %zu fault points\n", shape.name, points);
}

// Every call would block before it is made: the run waits before each one and is otherwise the
// clean run, call for call.
TEST_P(FaultInjection, EveryCallWouldBlockFirst) {
  const Shape& shape = GetParam();
  const std::string input = realistic_input();
  const RunRecord clean = run(input, shape, nullptr, 0);
  const RunRecord blocked = run(input, shape, nullptr, 0, true);
  EXPECT_EQ(blocked.end, LoopEnd::InputEnded);
  EXPECT_EQ(blocked.journal, clean.journal);
}

INSTANTIATE_TEST_SUITE_P(Streams, FaultInjection, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& shape) {
                           return shape.param.name;
                         });

}  // namespace
}  // namespace kestrilon::translator
