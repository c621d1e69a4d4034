// The NEON versions of the inline kernels, sixteen bytes at a time. NEON is part of the aarch64
// baseline, so they are chosen at compile time (kernels/kernels.h). They read a block's bytes in
// memory order from the lanes, which holds on little-endian aarch64 only; the choice asks for it.
#pragma once

#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels/prefix_masks.h"
#include "kernels/scalar.h"

namespace kestrilon::kernels::neon {
namespace detail {

inline const std::uint8_t* bytes(const char* p) {
  return reinterpret_cast<const std::uint8_t*>(p);
}
inline std::uint8_t* bytes(char* p) {
  return reinterpret_cast<std::uint8_t*>(p);
}

// Four bits for each byte of a mask of whole bytes (all ones or zeros), in memory order: NEON has
// no byte mask move, and a shift right by four with narrowing gives a nibble per byte instead.
inline std::uint64_t nibble_mask(uint8x16_t mask) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mask), 4)), 0);
}

// The index of the first byte set in a mask that has one.
inline std::size_t first_set(uint8x16_t mask) {
  return static_cast<std::size_t>(std::countr_zero(nibble_mask(mask)) >> 2);
}

inline uint8x16_t string_special(uint8x16_t chunk) {
  return vorrq_u8(vorrq_u8(vceqq_u8(chunk, vdupq_n_u8('"')), vceqq_u8(chunk, vdupq_n_u8('\\'))),
                  vcltq_u8(chunk, vdupq_n_u8(0x20)));
}

}  // namespace detail

inline const char* find_string_special(const char* p, const char* end) {
  while (end - p >= 16) {
    const uint8x16_t special = detail::string_special(vld1q_u8(detail::bytes(p)));
    if (vmaxvq_u8(special) != 0) return p + detail::first_set(special);
    p += 16;
  }
  return scalar::find_string_special(p, end);
}

inline const char* find_string_special_padded(const char* p) {
  for (;; p += 16) {
    const uint8x16_t special = detail::string_special(vld1q_u8(detail::bytes(p)));
    if (vmaxvq_u8(special) != 0) return p + detail::first_set(special);
  }
}

/// Exactly the run, to an `out` at or before p in the same text: each block is written only once
/// it has been read, and no byte past the run's copy changes.
inline const char* move_plain_run_back(const char* p, const char* end, char* out) {
  while (end - p >= 16) {
    const uint8x16_t chunk = vld1q_u8(detail::bytes(p));
    const uint8x16_t special = detail::string_special(chunk);
    if (vmaxvq_u8(special) != 0) {
      const std::size_t run = detail::first_set(special);
      // The run's bytes over the first `run` bytes at `out`, the block there otherwise stored back
      // as it was: it ends no later than the chunk does, within the text.
      const uint8x16_t keep_run = vld1q_u8(kPrefixMasks + kPrefixMaskOffset - run);
      const uint8x16_t before = vld1q_u8(detail::bytes(out));
      vst1q_u8(detail::bytes(out), vbslq_u8(keep_run, chunk, before));
      return p + run;
    }
    vst1q_u8(detail::bytes(out), chunk);
    p += 16;
    out += 16;
  }
  return scalar::move_plain_run_back(p, end, out);
}

inline void flatten_line_breaks(char* begin, char* end) {
  const uint8x16_t space = vdupq_n_u8(' ');
  while (end - begin >= 16) {
    const uint8x16_t chunk = vld1q_u8(detail::bytes(begin));
    const uint8x16_t is_break =
        vorrq_u8(vceqq_u8(chunk, vdupq_n_u8('\n')), vceqq_u8(chunk, vdupq_n_u8('\r')));
    if (vmaxvq_u8(is_break) != 0) vst1q_u8(detail::bytes(begin), vbslq_u8(is_break, space, chunk));
    begin += 16;
  }
  scalar::flatten_line_breaks(begin, end);
}

}  // namespace kestrilon::kernels::neon
