// The byte-wise UTF-8 check, the versions of the check in this build, and the choice among them.
#include <cstddef>
#include <string_view>

#include "kernels/kernels.h"
#include "kernels/utf8_blocks.h"
#include "kernels/vector_level.h"
#include "support/unicode.h"

// Where the compiler can build a function for a later instruction set than the rest of the program,
// the AVX2 and AVX-512 checks are chosen at run time on processors that have them.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && \
    defined(KESTRILON_KERNELS_SSE2)
#define KESTRILON_UTF8_AVX2 1
#endif

namespace kestrilon::kernels {
namespace {

using Byte = unsigned char;

// Length of the sequence that `lead` starts, with the range its second byte must fall in; 0 for a
// byte that cannot start a well-formed sequence: a continuation byte, C0 and C1 (which could begin
// only overlong forms) and F5 to FF (only code points above U+10FFFF, or no sequence at all). The
// narrowed ranges after E0, ED, F0 and F4 are what rule out the other overlong forms, surrogates
// and code points above U+10FFFF; every other continuation byte is 80 to BF.
struct Lead {
  std::size_t length;
  Byte low;
  Byte high;
};

Lead classify_lead(Byte lead) {
  if (lead < 0xC2 || lead > 0xF4) return {0, 0, 0};
  const std::size_t length = unicode::sequence_length(lead);
  switch (lead) {
    case 0xE0:
      return {length, 0xA0, 0xBF};
    case 0xED:
      return {length, 0x80, 0x9F};
    case 0xF0:
      return {length, 0x90, 0xBF};
    case 0xF4:
      return {length, 0x80, 0x8F};
    default:
      return {length, 0x80, 0xBF};
  }
}

const Byte* skip_ascii_bytes(const Byte* p, const Byte* end) {
  while (p != end && *p < 0x80) ++p;
  return p;
}

// Where the first ill-formed sequence starts in `bytes`, or their end: character by character,
// with runs of ASCII passed by `skip_ascii`, since input lines are mostly ASCII and that loop
// carries almost every byte.
template <const Byte* (*kSkipAscii)(const Byte*, const Byte*)>
const Byte* first_ill_formed(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  while (p != end) {
    if (*p < 0x80) {
      p = kSkipAscii(p, end);
      continue;
    }
    const Lead lead = classify_lead(*p);
    if (lead.length == 0) return p;
    if (static_cast<std::size_t>(end - p) < lead.length) return p;
    if (p[1] < lead.low || p[1] > lead.high) return p;
    for (std::size_t i = 2; i < lead.length; ++i) {
      if (!unicode::is_continuation(p[i])) return p;
    }
    p += lead.length;
  }
  return end;
}

template <const Byte* (*kSkipAscii)(const Byte*, const Byte*)>
bool check_by_character(std::string_view bytes) {
  return first_ill_formed<kSkipAscii>(bytes) ==
         reinterpret_cast<const Byte*>(bytes.data()) + bytes.size();
}

#if defined(KESTRILON_UTF8_AVX2)
bool avx2_available() {
  return detected_vector_level() >= VectorLevel::Avx2;
}
bool avx512_available() {
  return detected_vector_level() >= VectorLevel::Avx512;
}
#endif

const Utf8Version kVersions[] = {
    {"scalar", check_by_character<skip_ascii_bytes>, true},
    {"word", check_by_character<word::skip_ascii>, true},
#if defined(KESTRILON_KERNELS_SSE2)
    {"sse2", check_by_character<sse2::skip_ascii>, true},
#endif
#if defined(KESTRILON_UTF8_AVX2)
    {"avx2", utf8_blocks::is_valid_utf8_avx2, avx2_available()},
    {"avx512", utf8_blocks::is_valid_utf8_avx512, avx512_available()},
#endif
#if defined(KESTRILON_KERNELS_NEON)
    {"neon", utf8_blocks::is_valid_utf8_neon, true},
#endif
};

#if defined(KESTRILON_UTF8_AVX2)
// Decided once, before main runs.
const VectorLevel kLevel = chosen_vector_level();
#endif

}  // namespace

bool scalar::is_valid_utf8(std::string_view bytes) {
  return check_by_character<skip_ascii_bytes>(bytes);
}

std::size_t valid_utf8_length(std::string_view bytes) {
  return static_cast<std::size_t>(first_ill_formed<skip_ascii_bytes>(bytes) -
                                  reinterpret_cast<const Byte*>(bytes.data()));
}

bool is_valid_utf8(std::string_view bytes) {
#if defined(KESTRILON_UTF8_AVX2)
  if (kLevel == VectorLevel::Avx512) return utf8_blocks::is_valid_utf8_avx512(bytes);
  if (kLevel == VectorLevel::Avx2) return utf8_blocks::is_valid_utf8_avx2(bytes);
  return check_by_character<sse2::skip_ascii>(bytes);
#elif defined(KESTRILON_KERNELS_NEON)
  return utf8_blocks::is_valid_utf8_neon(bytes);
#else
  return check_by_character<word::skip_ascii>(bytes);
#endif
}

std::span<const Utf8Version> utf8_versions() {
  return kVersions;
}

}  // namespace kestrilon::kernels
