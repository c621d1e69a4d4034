// Checking that bytes are UTF-8.
#pragma once

#include <string_view>

namespace kestrilon::streams {

/// True when `bytes` is well-formed UTF-8: no overlong form, no encoded surrogate, nothing above
/// U+10FFFF, no truncated sequence and no stray continuation byte. Reads nothing outside `bytes`.
bool is_valid_utf8(std::string_view bytes);

/// The two ways is_valid_utf8 can check, shown so that tests can hold one against the other: a
/// byte-wise check that runs anywhere, and a block-wise one for processors with the instructions
/// it needs (the byte-wise one where there are none).
namespace utf8_detail {
bool is_valid_utf8_portable(std::string_view bytes);
bool is_valid_utf8_vector(std::string_view bytes);
bool vector_check_available();
}  // namespace utf8_detail

}  // namespace kestrilon::streams
