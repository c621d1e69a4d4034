// The statuses the process ends with; callers and scripts rely on each number.
#pragma once

namespace kestrilon {

/// The input ended, or the reader of the output went away.
inline constexpr int kExitSuccess = 0;
/// Reading the input or writing the output failed, and the failure has been reported.
inline constexpr int kExitStreamFailed = 1;
/// Checking only: at least one line of the input was refused, and each has had its notice.
inline constexpr int kExitLinesRefused = 1;
/// Checking: an input could not be opened or read, or the command line was refused, and that has
/// been reported. A check that could not be made is told apart from one that found a bad line.
inline constexpr int kExitNotChecked = 2;
/// A notice could not be written to the error stream; the fatal report has been made.
inline constexpr int kExitNoticeFailed = 101;

}  // namespace kestrilon
