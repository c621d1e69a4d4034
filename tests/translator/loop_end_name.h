// The names of the loop's endings, for the tests that compare them and for the failures they show.
#pragma once

#include <ostream>
#include <string>

#include "translator/loop_end.h"

namespace kestrilon::translator {

/// The member's name, as written in loop_end.h.
inline std::string loop_end_name(LoopEnd end) {
  switch (end) {
    case LoopEnd::InputEnded:
      return "InputEnded";
    case LoopEnd::OutputClosed:
      return "OutputClosed";
    case LoopEnd::ReadFailed:
      return "ReadFailed";
    case LoopEnd::WriteFailed:
      return "WriteFailed";
    case LoopEnd::NoticeFailed:
      return "NoticeFailed";
    case LoopEnd::LinesRefused:
      return "LinesRefused";
    case LoopEnd::InputUnreadable:
      return "InputUnreadable";
    case LoopEnd::NothingChecked:
      return "NothingChecked";
    case LoopEnd::FindingsUnwritten:
      return "FindingsUnwritten";
    case LoopEnd::ArgumentsRefused:
      return "ArgumentsRefused";
  }
  return "?";
}

/// How GoogleTest shows an ending: by its name.
inline void PrintTo(LoopEnd end, std::ostream* out) {
  *out << loop_end_name(end);
}

}  // namespace kestrilon::translator
