// The AVX-512 UTF-8 check, 64 bytes at a time: the AVX2 check's tables and steps (see
// kernels/utf8_blocks.h) on registers twice as wide, with the bytes before each block reached
// through a lane permute. (Passing a block of ASCII at once cost more than it saved: the mixed
// lines of a stream make the branch a coin toss.) Built for every x86 target with a function-level
// target attribute; kernels/utf8.cpp runs it only where the processor and the operating system have
// AVX-512.
#include "kernels/utf8_blocks.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__SSE2__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kestrilon::kernels::utf8_blocks {
namespace {

#define KESTRILON_VECTOR_FUNCTION \
  [[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline

// The table's entry for each byte's value in 0 to 15; the table serves all four 16-byte lanes.
KESTRILON_VECTOR_FUNCTION __m512i lookup(__m512i halves, const Byte (&table)[16]) {
  // The masked form, whose lanes start as zeros: the plain one starts from an undefined register.
  const __m512i entries = _mm512_mask_broadcast_i32x4(
      _mm512_setzero_si512(), 0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  return _mm512_shuffle_epi8(entries, halves);
}

KESTRILON_VECTOR_FUNCTION __m512i high_halves(__m512i bytes) {
  return _mm512_and_si512(_mm512_srli_epi16(bytes, 4), _mm512_set1_epi8(0x0F));
}

// Each byte of `block` replaced by the one `distance` places before it, reaching back into
// `previous`. The byte shift works within 16-byte lanes, so the lane before each lane is put
// beside it first: the last lane of `previous`, then the first three of `block`.
template <int kDistance>
KESTRILON_VECTOR_FUNCTION __m512i bytes_before(__m512i block, __m512i previous) {
  const __m512i lanes_before =
      _mm512_permutex2var_epi64(previous, _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13), block);
  return _mm512_alignr_epi8(block, lanes_before, 16 - kDistance);
}

// Checks 64 bytes with the 64 before them; returns a non-zero byte where a shape is malformed.
KESTRILON_VECTOR_FUNCTION __m512i block_errors(__m512i block, __m512i previous) {
  const __m512i before1 = bytes_before<1>(block, previous);
  const __m512i shapes = _mm512_and_si512(
      _mm512_and_si512(lookup(high_halves(before1), kByte1High),
                       lookup(_mm512_and_si512(before1, _mm512_set1_epi8(0x0F)), kByte1Low)),
      lookup(high_halves(block), kByte2High));
  // The saturating subtraction leaves the top bit set exactly where a byte two back is at E0 or
  // above, or three back at F0 or above.
  const __m512i later_byte =
      _mm512_or_si512(_mm512_subs_epu8(bytes_before<2>(block, previous),
                                       _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                      _mm512_subs_epu8(bytes_before<3>(block, previous),
                                       _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80))));
  return _mm512_xor_si512(_mm512_and_si512(later_byte, _mm512_set1_epi8(static_cast<char>(0x80))),
                          shapes);
}

// Non-zero where the block ends inside a sequence: a lead byte among its last three bytes that
// needs more bytes than are left.
KESTRILON_VECTOR_FUNCTION __m512i unfinished(__m512i block) {
  // From the last byte down: a lead of two bytes or more, of three or more, of four.
  const __m512i limits = _mm512_set_epi8(
      static_cast<char>(0xC0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xF0 - 1), -1, -1,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  return _mm512_subs_epu8(block, limits);
}

// The state carried from one block to the next.
struct BlockState {
  __m512i previous;
  __m512i errors;
  __m512i pending;
};

KESTRILON_VECTOR_FUNCTION void check_block(BlockState& state, __m512i block) {
  state.errors = _mm512_or_si512(state.errors, block_errors(block, state.previous));
  state.pending = unfinished(block);
  state.previous = block;
}

#undef KESTRILON_VECTOR_FUNCTION

}  // namespace

[[gnu::target("avx512f,avx512bw,avx512vl")]] bool is_valid_utf8_avx512(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  BlockState state{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  while (end - p >= 64) {
    check_block(state, _mm512_loadu_si512(p));
    p += 64;
  }
  if (p != end) {
    // The last bytes in a block padded with ASCII, which closes off any open sequence; the bytes
    // past the end are masked off the load, and so never read.
    const auto count = static_cast<unsigned>(end - p);
    check_block(state, _mm512_maskz_loadu_epi8((std::uint64_t{1} << count) - 1, p));
  }
  const __m512i errors = _mm512_or_si512(state.errors, state.pending);
  return _mm512_test_epi8_mask(errors, errors) == 0;
}

}  // namespace kestrilon::kernels::utf8_blocks

#endif
