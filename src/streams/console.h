// The text rules of a console stream: UTF-16 on the console's side, UTF-8 on ours. Kept apart from
// the Win32 calls, which reach them through ConsoleApi, so that a scripted console can drive them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "streams/stream_error.h"
#include "support/result.h"

namespace kestrilon::streams {

/// A UTF-16 code unit as the console calls take it: wchar_t where that is 16 bits wide (Windows),
/// so that no cast is needed there, and char16_t elsewhere.
using Utf16Unit = std::conditional_t<sizeof(wchar_t) == 2, wchar_t, char16_t>;

/// Most UTF-16 units asked of the console in one read.
inline constexpr std::size_t kConsoleReadUnits = 4096;
/// Most UTF-8 bytes converted for one console write.
inline constexpr std::size_t kConsoleWriteBytes = 4096;
/// The wake-up mask of every console read: Ctrl-Z (U+001A) ends a read as Enter does.
inline constexpr std::uint32_t kCtrlZWakeupMask = std::uint32_t{1} << 0x1A;
/// The output code page under which bytes reach the console unchanged.
inline constexpr std::uint32_t kUtf8CodePage = 65001;
/// The last error of a console read that Ctrl-C or Ctrl-Break cut short (ERROR_OPERATION_ABORTED).
inline constexpr std::uint32_t kErrorOperationAborted = 995;
/// The platform error for a caller's buffer too small for one console read
/// (ERROR_INSUFFICIENT_BUFFER).
inline constexpr std::int32_t kErrorInsufficientBuffer = 122;

/// The calls that the console rules make on one console handle.
class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;

  /// Reads at most `units.size()` units typed at the console. A control character whose bit is set
  /// in `wakeup_mask` ends the read as Enter does and is the last unit read. Returns the count.
  virtual Result<std::size_t, StreamError> read_console(std::span<Utf16Unit> units,
                                                        std::uint32_t wakeup_mask) = 0;
  /// The error code that the last read left behind, also when it succeeded.
  virtual std::uint32_t last_error() const = 0;
  /// Writes a prefix of `units` as text; returns how many units were taken.
  virtual Result<std::size_t, StreamError> write_console(std::span<const Utf16Unit> units) = 0;
  /// The console's output code page.
  virtual std::uint32_t output_code_page() const = 0;
  /// Writes a prefix of `bytes` unchanged, as to a file; returns how many bytes were taken.
  virtual Result<std::size_t, StreamError> write_bytes(std::span<const char> bytes) = 0;
};

/// What a console input stream keeps from one read to the next.
struct ConsoleInputState {
  /// A high surrogate that ended the last read and goes first into the next.
  std::optional<Utf16Unit> held;
  /// A line held an unpaired surrogate and its line feed has not been read yet: the reads up to
  /// it are dropped.
  bool skipping_line = false;
  /// Units of the last read after the lines it delivered or dropped, for the next call (only
  /// when that read held an unpaired surrogate); pending_woken: Ctrl-Z had ended that read.
  std::array<Utf16Unit, kConsoleReadUnits> pending{};
  std::size_t pending_count = 0;
  bool pending_woken = false;
};

/// What a console output stream keeps from one write to the next.
struct ConsoleOutputState {
  /// The first bytes of a character that the last write left unfinished.
  std::array<char, 3> held{};
  std::size_t held_count = 0;
};

/// One console read into `buffer` (at least 6 bytes, and the same size on every call; 12288 bytes
/// take a full read of 4096 units). Returns the number of UTF-8 bytes stored, 0 when the read was
/// a Ctrl-Z alone, or an error. A line that holds an unpaired surrogate fails as a whole, however
/// many reads it spans, with one FixedError::ConsoleInputSurrogate: the error comes in place of
/// the part of the line not yet delivered, and its units up to its line feed are dropped, so the
/// call after the error starts with the next line.
Result<std::size_t, StreamError> read_console_input(ConsoleApi& console, ConsoleInputState& state,
                                                    std::span<char> buffer);

/// One console write of a prefix of the UTF-8 `bytes`. Returns how many of them were taken (the
/// unfinished character at their end included, which is held), or an error; bytes that are not
/// UTF-8 are FixedError::ConsoleOutputNotUtf8.
Result<std::size_t, StreamError> write_console_output(ConsoleApi& console,
                                                      ConsoleOutputState& state,
                                                      std::span<const char> bytes);

/// Converts `units` to UTF-8 into `bytes`, which must hold 3 bytes per unit. Returns the number of
/// bytes stored, or nothing when `units` holds an unpaired surrogate.
std::optional<std::size_t> utf16_to_utf8(std::span<const Utf16Unit> units, std::span<char> bytes);

}  // namespace kestrilon::streams
