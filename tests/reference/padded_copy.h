// A text copied into a block of its own with the padding that the grammar's padded reading needs
// after it, for the tests and fuzz targets that read a text which no line buffer holds.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/padded_text.h"

namespace kestrilon::json {

/// A copy of a text in a block of its own, with exactly kTextPadding bytes after it.
class PaddedCopy {
 public:
  explicit PaddedCopy(std::string_view text)
      : bytes_(text.size() + kTextPadding), size_(text.size()) {
    text.copy(bytes_.data(), text.size());
  }
  PaddedText padded() { return {{bytes_.data(), size_}}; }

 private:
  std::vector<char> bytes_;
  std::size_t size_;
};

}  // namespace kestrilon::json
