// Checking that bytes are UTF-8.
#pragma once

#include <string_view>

namespace kestrilon::streams {

/// True when `bytes` is well-formed UTF-8: no overlong form, no encoded surrogate, nothing above
/// U+10FFFF, no truncated sequence and no stray continuation byte. Reads nothing outside `bytes`.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kestrilon::streams
