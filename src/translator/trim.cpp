#include "translator/trim.h"

#include <cstddef>

namespace kestrilon::translator {
namespace {

// The white space set in UTF-8: U+0009..U+000D and U+0020 are one byte; U+0085 and U+00A0 are
// C2 85 and C2 A0; the rest are three bytes: U+1680 (E1 9A 80), U+2000..U+200A (E2 80 80..8A),
// U+2028, U+2029 and U+202F (E2 80 A8, A9, AF), U+205F (E2 81 9F), U+3000 (E3 80 80).
// Each returns the length of the white-space character at that place, or 0.

std::size_t ascii_space(unsigned char byte) {
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20 ? 1 : 0;
}

bool two_byte_space(unsigned char lead, unsigned char last) {
  return lead == 0xC2 && (last == 0x85 || last == 0xA0);
}

bool three_byte_space(unsigned char lead, unsigned char middle, unsigned char last) {
  switch (lead) {
    case 0xE1:
      return middle == 0x9A && last == 0x80;
    case 0xE2:
      if (middle == 0x80)
        return last <= 0x8A ? last >= 0x80 : (last == 0xA8 || last == 0xA9 || last == 0xAF);
      return middle == 0x81 && last == 0x9F;
    case 0xE3:
      return middle == 0x80 && last == 0x80;
    default:
      return false;
  }
}

unsigned char byte_at(std::string_view text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char lead = byte_at(text, 0);
  if (lead < 0x80) return ascii_space(lead);
  if (text.size() >= 2 && two_byte_space(lead, byte_at(text, 1))) return 2;
  if (text.size() >= 3 && three_byte_space(lead, byte_at(text, 1), byte_at(text, 2))) return 3;
  return 0;
}

// A lead byte is never a continuation byte, so a match that ends the text is a whole character.
std::size_t trailing_space(std::string_view text) {
  std::size_t n = text.size();
  if (n == 0) return 0;
  unsigned char last = byte_at(text, n - 1);
  if (last < 0x80) return ascii_space(last);
  if (n >= 2 && two_byte_space(byte_at(text, n - 2), last)) return 2;
  if (n >= 3 && three_byte_space(byte_at(text, n - 3), byte_at(text, n - 2), last)) return 3;
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t length = leading_space(text)) text.remove_prefix(length);
  while (std::size_t length = trailing_space(text)) text.remove_suffix(length);
  return text;
}

}  // namespace kestrilon::translator
