/*
 * Checks the text and the kind that a stream error shows, comparing whole strings. A fixed error
 * brings its own message, while a platform error is made from a code and a kind, and the platform
 * passed to to_text supplies the words. A fake platform gives those words where a test has to
 * choose them; the last test, left out on Windows, asks the system's.
 */
#include "streams/stream_error.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "streams/platform.h"

namespace kestrilon::streams {
namespace {

TEST(StreamError, FixedMessagesAndKinds) {
  struct Row {
    FixedError error;
    const char* message;
    StreamErrorKind kind;
  };
  const Row rows[] = {
      {FixedError::InvalidUtf8, "stream did not contain valid UTF-8", StreamErrorKind::InvalidData},
      {FixedError::ConsoleInputSurrogate,
       "Windows stdin in console mode does not support non-UTF-16 input; encountered unpaired "
       "surrogate",
       StreamErrorKind::InvalidData},
      {FixedError::ConsoleOutputNotUtf8,
       "Windows stdio in console mode does not support writing non-UTF-8 byte sequences",
       StreamErrorKind::InvalidData},
      {FixedError::WriteZero, "failed to write whole buffer", StreamErrorKind::WriteZero},
      {FixedError::WriteZeroBuffered, "failed to write the buffered data",
       StreamErrorKind::WriteZero},
      {FixedError::InputIsOutput, "input file is also the output", StreamErrorKind::Other},
  };
  // Raising the count of fixed errors without adding a row here stops the build.
  static_assert(std::size(rows) == kFixedErrorCount);
  FakePlatform platform;
  for (const Row& row : rows) {
    EXPECT_STREQ(message(row.error), row.message);
    const StreamError error = StreamError::fixed(row.error);
    EXPECT_EQ(error.kind(), row.kind) << row.message;
    EXPECT_TRUE(error.is_fixed());
    EXPECT_EQ(to_text(error, platform), row.message);
  }
}

TEST(StreamError, PlatformTextTrimsTrailingWhiteSpaceAndAddsCode) {
  FakePlatform platform;
  platform.set_error_message(109, "The pipe has been ended.\r\n");
  // Only the end is trimmed: the two leading spaces and the double space inside stay, while the
  // space, tab and space after the full stop go.
  platform.set_error_message(5, "  Access  is denied. \t ");
  platform.set_error_message(7, "");
  EXPECT_EQ(to_text(StreamError::platform(109, StreamErrorKind::BrokenPipe), platform),
            "The pipe has been ended. (os error 109)");
  EXPECT_EQ(to_text(StreamError::platform(5, StreamErrorKind::Other), platform),
            "  Access  is denied. (os error 5)");
  // An empty message still gets the suffix with its separating space, so this text begins with a
  // space.
  EXPECT_EQ(to_text(StreamError::platform(7, StreamErrorKind::Other), platform), " (os error 7)");
  // No message was set for this code, so the fake makes one up; the minus sign must survive in the
  // suffix.
  EXPECT_EQ(to_text(StreamError::platform(-2147024891, StreamErrorKind::Other), platform),
            "fake error -2147024891 (os error -2147024891)");
}

#if !defined(_WIN32)
TEST(StreamError, SystemPlatformMessages) {
  const Platform& platform = system_platform();
  EXPECT_EQ(to_text(StreamError::platform(32, StreamErrorKind::BrokenPipe), platform),
            "Broken pipe (os error 32)");
  EXPECT_EQ(to_text(StreamError::platform(28, StreamErrorKind::Other), platform),
            "No space left on device (os error 28)");
  EXPECT_EQ(to_text(StreamError::platform(21, StreamErrorKind::Other), platform),
            "Is a directory (os error 21)");
}
#endif

}  // namespace
}  // namespace kestrilon::streams
