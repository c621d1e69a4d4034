// How a run ends, and the exit status that each way of ending maps to.
#pragma once

#include "support/exit_status.h"

namespace kestrilon::translator {

/// How the line loop ended.
enum class LoopEnd {
  InputEnded,         ///< No byte could be read any more.
  OutputClosed,       ///< The reader of the output went away (a broken pipe).
  ReadFailed,         ///< Reading the input failed; the failure has been reported.
  WriteFailed,        ///< Writing the output failed; the failure has been reported.
  NoticeFailed,       ///< A notice could not be written; the fatal report has been made.
  LinesRefused,       ///< Checking only: the input ended, and at least one line was refused.
  InputUnreadable,    ///< Checking: an input could not be opened or read; that has been reported.
  NothingChecked,     ///< Checking: no input was there to check (no byte, no name); reported.
  FindingsUnwritten,  ///< Checking: a finding could not be written to the output; reported.
  ArgumentsRefused,   ///< The command line was refused before anything was read; reported.
};

/// The exit status for a way of ending (support/exit_status.h): kExitSuccess, kExitStreamFailed
/// after a reported read or write failure, kExitLinesRefused when a check refused a line,
/// kExitNotChecked when an input could not be checked, nothing was there to check, the findings
/// could not all be written or the command line was refused,
/// kExitNoticeFailed after a failed notice.
constexpr int exit_status(LoopEnd end) {
  switch (end) {
    case LoopEnd::InputEnded:
    case LoopEnd::OutputClosed:
      return kExitSuccess;
    case LoopEnd::ReadFailed:
    case LoopEnd::WriteFailed:
      return kExitStreamFailed;
    case LoopEnd::LinesRefused:
      return kExitLinesRefused;
    case LoopEnd::InputUnreadable:
    case LoopEnd::NothingChecked:
    case LoopEnd::FindingsUnwritten:
    case LoopEnd::ArgumentsRefused:
      return kExitNotChecked;
    case LoopEnd::NoticeFailed:
      return kExitNoticeFailed;
  }
  return kExitNoticeFailed;
}

}  // namespace kestrilon::translator
