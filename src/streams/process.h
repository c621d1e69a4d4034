// The process's three stream objects and its way of ending.
#pragma once

#include "streams/input_reader.h"
#include "streams/output_writer.h"
#include "streams/platform.h"
#include "support/exit_status.h"

namespace kestrilon::streams {

/// The reader of standard input, the writer of standard output and the writer of standard error,
/// over one platform.
class StandardStreams {
 public:
  explicit StandardStreams(Platform& platform)
      : platform_(platform), input_(platform), output_(platform), error_(platform) {}
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  /// The input reader. There is one thread, so whoever holds it reads alone; no lock is taken.
  InputReader& input() { return input_; }
  /// The output writer; as with input(), one thread means no lock.
  OutputWriter& output() { return output_; }
  /// The error writer, for one notice at a time.
  ErrorWriter& error() { return error_; }
  Platform& platform() { return platform_; }

 private:
  Platform& platform_;
  InputReader input_;
  OutputWriter output_;
  ErrorWriter error_;
};

/// The streams of the running process over system_platform(), made on first use.
StandardStreams& process_streams();

/// Writes out what the output writer still holds, ignoring a failure, then ends the process with
/// `status` (one of support/exit_status.h) through the platform's normal exit (exit handlers run).
[[noreturn]] void end_process(StandardStreams& streams, int status);

}  // namespace kestrilon::streams
