// Trimming Unicode white space from both ends of an input line.
#pragma once

#include <string_view>

namespace kestrilon::translator {

/// The view of `text` without the leading and trailing characters that carry the Unicode
/// White_Space property (25 code points); empty when nothing else is left. No copy is made.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrilon::translator
