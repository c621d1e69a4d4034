// The NEON UTF-8 check, sixteen bytes at a time: the same judgement as the AVX2 check, on 16-byte
// vectors. Built for little-endian aarch64, where NEON is part of the baseline.
#include "kernels/utf8_blocks.h"

#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN)

#include <arm_neon.h>

#include <cstddef>
#include <cstring>

namespace kestrilon::kernels::utf8_blocks {
namespace {

// The table's entry for each byte's value in 0 to 15.
inline uint8x16_t lookup(uint8x16_t halves, const Byte (&table)[16]) {
  return vqtbl1q_u8(vld1q_u8(table), halves);
}

// Each byte of `block` replaced by the one `kDistance` places before it, reaching back into
// `previous`.
template <int kDistance>
inline uint8x16_t bytes_before(uint8x16_t block, uint8x16_t previous) {
  return vextq_u8(previous, block, 16 - kDistance);
}

// Checks 16 bytes with the 16 before them; returns a non-zero byte where a shape is malformed.
inline uint8x16_t block_errors(uint8x16_t block, uint8x16_t previous) {
  const uint8x16_t before1 = bytes_before<1>(block, previous);
  const uint8x16_t shapes =
      vandq_u8(vandq_u8(lookup(vshrq_n_u8(before1, 4), kByte1High),
                        lookup(vandq_u8(before1, vdupq_n_u8(0x0F)), kByte1Low)),
               lookup(vshrq_n_u8(block, 4), kByte2High));
  // The saturating subtraction leaves the top bit set exactly where a byte two back is at E0 or
  // above, or three back at F0 or above.
  const uint8x16_t later_byte =
      vorrq_u8(vqsubq_u8(bytes_before<2>(block, previous), vdupq_n_u8(0xE0 - 0x80)),
               vqsubq_u8(bytes_before<3>(block, previous), vdupq_n_u8(0xF0 - 0x80)));
  return veorq_u8(vandq_u8(later_byte, vdupq_n_u8(0x80)), shapes);
}

// Non-zero where the block ends inside a sequence: a lead byte among its last three bytes that
// needs more bytes than are left.
inline uint8x16_t unfinished(uint8x16_t block) {
  alignas(16) static constexpr Byte kLimits[16] = {0xFF, 0xFF,     0xFF,     0xFF,    0xFF, 0xFF,
                                                   0xFF, 0xFF,     0xFF,     0xFF,    0xFF, 0xFF,
                                                   0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
  return vqsubq_u8(block, vld1q_u8(kLimits));
}

// The state carried from one block to the next.
struct BlockState {
  uint8x16_t previous;
  uint8x16_t errors;
  uint8x16_t pending;
};

inline void check_block(BlockState& state, uint8x16_t block) {
  state.errors = vorrq_u8(state.errors, block_errors(block, state.previous));
  state.pending = unfinished(block);
  state.previous = block;
}

}  // namespace

bool is_valid_utf8_neon(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const start = p;
  const Byte* const end = p + bytes.size();
  BlockState state{vdupq_n_u8(0), vdupq_n_u8(0), vdupq_n_u8(0)};
  while (end - p >= 16) {
    const uint8x16_t block = vld1q_u8(p);
    if (vmaxvq_u8(block) < 0x80) {
      // An ASCII block is wrong exactly where the block before left a sequence open.
      state.errors = vorrq_u8(state.errors, state.pending);
      state.pending = vdupq_n_u8(0);
      state.previous = block;
    } else {
      check_block(state, block);
    }
    p += 16;
  }
  if (p != end && end - start >= 32) {
    // The last 16 bytes again, with the 16 before them: a byte checked twice is checked the same
    // way both times, since its check looks only at the three bytes before it.
    state.previous = vld1q_u8(end - 32);
    check_block(state, vld1q_u8(end - 16));
  } else if (p != end) {
    // The last bytes are checked in a block padded with ASCII, which closes off any open sequence.
    Byte last[16] = {};
    std::memcpy(last, p, static_cast<std::size_t>(end - p));
    check_block(state, vld1q_u8(last));
  }
  return vmaxvq_u8(vorrq_u8(state.errors, state.pending)) == 0;
}

}  // namespace kestrilon::kernels::utf8_blocks

#endif
