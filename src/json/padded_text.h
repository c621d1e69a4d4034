// A text with room after it: what the fastest way of reading a line needs from the line's owner.
#pragma once

#include <cstddef>
#include <span>

namespace kestrilon::json {

/// How many bytes past a padded text its reader may write and read.
inline constexpr std::size_t kTextPadding = 16;

/// A writable text followed by kTextPadding bytes that belong to its owner and may be written
/// over: the grammar ends the text there with a zero byte and reads it in whole blocks, so that
/// its scans need not look for the end. The reading, the failures and their positions are those of
/// the same text read without padding.
struct PaddedText {
  std::span<char> text;
};

}  // namespace kestrilon::json
