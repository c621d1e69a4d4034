// The SSE2 versions of the inline kernels, sixteen bytes at a time. SSE2 is part of the x86-64
// baseline, so they are chosen at compile time (kernels/kernels.h).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernels/prefix_masks.h"
#include "kernels/scalar.h"
#include "kernels/word.h"

namespace kestrilon::kernels::sse2 {
namespace detail {

// How a scan hands on the plain bytes it passes.
enum class RunCopy {
  None,  // not at all
  // Exactly the run, to an `out` at or before p in the same text: each block is written only
  // once it has been read, and no byte past the run's copy changes.
  ExactRun,
};

// One bit for each byte of `chunk`, in memory order, set where the byte is string-special.
inline std::uint32_t string_special_bits(__m128i chunk) {
  const __m128i control_limit = _mm_set1_epi8(0x1F);
  // max(byte, 0x1F) == 0x1F exactly for the unsigned bytes 0x00 to 0x1F.
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                   _mm_cmpeq_epi8(_mm_max_epu8(chunk, control_limit), control_limit));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(special));
}

template <RunCopy kCopy>
inline const char* scan_plain(const char* p, const char* end, char* out) {
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const std::uint32_t mask = string_special_bits(chunk);
    if (mask != 0) {
      const auto run = static_cast<std::size_t>(__builtin_ctz(mask));
      // Only the run itself: whatever lies between the written and the read position must be
      // the text's own bytes or decoded ones, never a copy of a byte still to be read.
      if constexpr (kCopy == RunCopy::ExactRun) {
        // The run's bytes over the first `run` bytes at `out`, the 16-byte block there otherwise
        // stored back as it was: it ends no later than the chunk does, within the text.
        const __m128i keep_run = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(kPrefixMasks + kPrefixMaskOffset - run));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out),
            _mm_or_si128(_mm_and_si128(keep_run, chunk), _mm_andnot_si128(keep_run, before)));
      }
      return p + run;
    }
    if constexpr (kCopy == RunCopy::ExactRun) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
      out += 16;
    }
    p += 16;
  }
  if constexpr (kCopy == RunCopy::None) {
    return scalar::find_string_special(p, end);
  } else {
    return scalar::move_plain_run_back(p, end, out);
  }
}

}  // namespace detail

inline const char* find_string_special(const char* p, const char* end) {
  return detail::scan_plain<detail::RunCopy::None>(p, end, nullptr);
}

inline const char* move_plain_run_back(const char* p, const char* end, char* out) {
  return detail::scan_plain<detail::RunCopy::ExactRun>(p, end, out);
}

inline const char* find_string_special_padded(const char* p) {
  for (;; p += 16) {
    const std::uint32_t mask =
        detail::string_special_bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
}

inline void flatten_line_breaks(char* begin, char* end) {
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i space = _mm_set1_epi8(' ');
  while (end - begin >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i is_break =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return));
    if (_mm_movemask_epi8(is_break) != 0) {
      const __m128i flat =
          _mm_or_si128(_mm_andnot_si128(is_break, chunk), _mm_and_si128(is_break, space));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(begin), flat);
    }
    begin += 16;
  }
  scalar::flatten_line_breaks(begin, end);
}

/// Past the ASCII bytes from p on: the first byte at or above 0x80, or `end`.
inline const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // One bit per byte, set where the byte's top bit is set.
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (high != 0) return p + __builtin_ctz(high);
    p += 16;
  }
  return word::skip_ascii(p, end);
}

}  // namespace kestrilon::kernels::sse2
