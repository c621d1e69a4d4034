// The platform's reads and writes as the stream code makes them: a call that the platform reports
// as interrupted is made again, one that would block is made again once the stream is ready, a
// write that takes only part of its bytes is followed by one for the rest, and a stream that is
// not there has its one answer per direction. The input reader, the output and error writers and
// the out-of-memory report all call the platform through these.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "streams/platform.h"
#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// Makes `call`, one platform read or write, and gives its count. A call that the platform reports
/// as interrupted moved nothing: it is made again at once and never reported. One that would block
/// (a non-blocking stream that is not ready) moved nothing either: it is made again once the
/// platform has waited until `stream` is ready, so that a stream left non-blocking by another
/// program carries every byte a blocking one would, in the same calls. A file, which is opened
/// blocking and is no stream to wait for (`stream` is nothing), has such a failure answered as any
/// other. Any other failure, that of the wait included, is answered by `on_failure(error)`, which
/// gives a count or a failure in its place.
template <class Call, class OnFailure>
inline Result<std::size_t, StreamError> call_platform(Platform& platform,
                                                      std::optional<StandardStream> stream,
                                                      Call&& call, OnFailure&& on_failure) {
  for (;;) {
    auto outcome = call();
    if (outcome) return outcome.value();
    switch (outcome.error().kind()) {
      case StreamErrorKind::Interrupted:
        continue;
      case StreamErrorKind::WouldBlock: {
        if (!stream) return on_failure(outcome.error());
        auto ready = platform.wait_until_ready(*stream);
        if (!ready) return on_failure(ready.error());
        continue;
      }
      default:
        return on_failure(outcome.error());
    }
  }
}

/// One read of standard input into `block`. Returns the count, or 0 for the end of the input:
/// end of file, a writer that has gone and a missing or closed handle all read as that.
inline Result<std::size_t, StreamError> read_input_once(Platform& platform, std::span<char> block) {
  return call_platform(
      platform, StandardStream::Input, [&] { return platform.read(StandardStream::Input, block); },
      [](const StreamError& error) -> Result<std::size_t, StreamError> {
        switch (error.kind()) {
          case StreamErrorKind::BrokenPipe:
          case StreamErrorKind::InvalidHandle:
            return std::size_t{0};
          default:
            return Failure{error};
        }
      });
}

/// One read of a file that the platform opened into `block`. Returns the count, or 0 for the end
/// of the file; a pipe whose writer has gone ends as standard input does. An interrupted read is
/// made again; a file is opened blocking, so no read of it waits.
inline Result<std::size_t, StreamError> read_file_once(Platform& platform, FileHandle file,
                                                       std::span<char> block) {
  return call_platform(
      platform, std::nullopt, [&] { return platform.read_file(file, block); },
      [](const StreamError& error) -> Result<std::size_t, StreamError> {
        if (error.kind() == StreamErrorKind::BrokenPipe) return std::size_t{0};
        return Failure{error};
      });
}

/// One write of a prefix of `bytes` to `stream`. Returns how many bytes were taken, possibly 0. A
/// missing or invalid handle takes everything, which makes a stream without a handle a sink.
inline Result<std::size_t, StreamError> write_once(Platform& platform, StandardStream stream,
                                                   std::string_view bytes) {
  return call_platform(
      platform, stream,
      [&] { return platform.write(stream, std::span<const char>(bytes.data(), bytes.size())); },
      [&](const StreamError& error) -> Result<std::size_t, StreamError> {
        if (error.kind() == StreamErrorKind::InvalidHandle) return bytes.size();
        return Failure{error};
      });
}

/// Writes all of `bytes` to `stream`, with as many writes as the platform needs to take them, and
/// adds the number of bytes taken to `written`, also when a later write fails. A write that takes
/// 0 bytes fails with `on_zero`. Allocates nothing.
inline Result<Done, StreamError> write_fully(Platform& platform, StandardStream stream,
                                             std::string_view bytes, FixedError on_zero,
                                             std::size_t& written) {
  while (!bytes.empty()) {
    auto taken = write_once(platform, stream, bytes);
    if (!taken) return Failure{taken.error()};
    if (taken.value() == 0) return Failure{StreamError::fixed(on_zero)};
    written += taken.value();
    bytes.remove_prefix(taken.value());
  }
  return Done{};
}

/// Writes all of `bytes` straight to `stream`, without a buffer, continuing after short writes.
/// A write that takes 0 bytes fails with FixedError::WriteZero. Allocates nothing.
Result<Done, StreamError> write_unbuffered(Platform& platform, StandardStream stream,
                                           std::string_view bytes);

}  // namespace kestrilon::streams
