// The failure value of every stream operation and its text form.
#pragma once

#include <cstdint>
#include <string>

namespace kestrilon::streams {

/// The classes of stream failure that change what the program does.
enum class StreamErrorKind {
  Other,          ///< Any platform failure without a class of its own.
  BrokenPipe,     ///< The other end of a pipe has gone.
  Interrupted,    ///< The call was interrupted; it is repeated, never reported.
  WouldBlock,     ///< The stream is non-blocking and not ready; the call waits, never reported.
  InvalidHandle,  ///< The stream is missing, closed or not a valid handle.
  InvalidData,    ///< The bytes are not the text the stream must carry.
  WriteZero,      ///< A write was accepted with 0 bytes.
};

/// The errors that the stream code raises itself, each with a fixed message.
enum class FixedError {
  InvalidUtf8,            ///< An input line is not UTF-8.
  ConsoleInputSurrogate,  ///< Console input held an unpaired UTF-16 surrogate.
  ConsoleOutputNotUtf8,   ///< Bytes written to a console are not UTF-8.
  WriteZero,              ///< A write of text straight to the platform took 0 bytes.
  WriteZeroBuffered,      ///< A write of the output buffer took 0 bytes.
  InputIsOutput,  ///< A file named for reading is the file standard output or error writes to.
};
inline constexpr int kFixedErrorCount = 6;

/// The fixed message of `error`, exactly as it is shown.
const char* message(FixedError error);

/// The class that `error` belongs to.
StreamErrorKind kind_of(FixedError error);

/// A platform error code with its class, or one of the fixed errors.
class StreamError {
 public:
  /// A failure that the platform reported with `code`.
  static StreamError platform(std::int32_t code, StreamErrorKind kind) {
    return StreamError(kind, code, false, FixedError::InvalidUtf8);
  }
  /// A failure raised by the stream code itself.
  static StreamError fixed(FixedError error) { return StreamError(kind_of(error), 0, true, error); }

  StreamErrorKind kind() const { return kind_; }
  bool is_fixed() const { return is_fixed_; }
  /// The platform error code; meaningful only when !is_fixed().
  std::int32_t code() const { return code_; }
  /// Which fixed error; meaningful only when is_fixed().
  FixedError fixed_error() const { return fixed_; }

  friend bool operator==(const StreamError&, const StreamError&) = default;

 private:
  StreamError(StreamErrorKind kind, std::int32_t code, bool is_fixed, FixedError fixed)
      : kind_(kind), code_(code), is_fixed_(is_fixed), fixed_(fixed) {}

  StreamErrorKind kind_;
  std::int32_t code_;
  bool is_fixed_;
  FixedError fixed_;
};

/// The text form of a failure that the platform reported with `code`, from `text`, the
/// platform's own words for it: those with trailing white space removed, then " (os error <code>)".
/// The platform's to_text (streams/platform.h) hands them over, so the failure needs no platform.
std::string platform_error_text(std::string text, std::int32_t code);

}  // namespace kestrilon::streams
