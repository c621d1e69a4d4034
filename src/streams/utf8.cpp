#include "streams/utf8.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrilon::streams {
namespace {

using Byte = unsigned char;

// Skips the run of ASCII bytes that starts at `p`; returns the first byte at or above 0x80, or
// `end`. Input lines are mostly ASCII, so this loop carries almost every byte.
const Byte* skip_ascii(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // One bit per byte, set where the byte's top bit is set.
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (high != 0) return p + std::countr_zero(high);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t block;
    std::memcpy(&block, p, sizeof block);
    // Where the run ends inside the block, the byte loop below finds it; that keeps this loop free
    // of any assumption about byte order.
    if ((block & 0x8080808080808080u) != 0) break;
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  return p;
}

// Length of the sequence that `lead` starts, with the range its second byte must fall in; 0 for a
// byte that cannot start a sequence (a continuation byte, C0, C1, F5 to FF). The narrowed ranges
// after E0, ED, F0 and F4 are what rule out overlong forms, surrogates and code points above
// U+10FFFF; every other continuation byte is 80 to BF.
struct Lead {
  std::size_t length;
  Byte low;
  Byte high;
};

Lead classify_lead(Byte lead) {
  if (lead < 0xC2) return {0, 0, 0};
  if (lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  while (p != end) {
    if (*p < 0x80) {
      p = skip_ascii(p, end);
      continue;
    }
    const Lead lead = classify_lead(*p);
    if (lead.length == 0) return false;
    if (static_cast<std::size_t>(end - p) < lead.length) return false;
    if (p[1] < lead.low || p[1] > lead.high) return false;
    for (std::size_t i = 2; i < lead.length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += lead.length;
  }
  return true;
}

}  // namespace kestrilon::streams
