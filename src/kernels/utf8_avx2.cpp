// The AVX2 UTF-8 check. Built for every x86 target with a function-level target attribute, so that
// the rest of the program keeps the baseline instruction set; kernels/utf8.cpp runs it only where
// the processor has AVX2.
#include "kernels/utf8_blocks.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__SSE2__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace kestrilon::kernels::utf8_blocks {
namespace {

#define KESTRILON_VECTOR_FUNCTION [[gnu::target("avx2"), gnu::always_inline]] inline

// The table's entry for each byte's value in 0 to 15; the table serves both 16-byte lanes.
KESTRILON_VECTOR_FUNCTION __m256i lookup(__m256i halves, const Byte (&table)[16]) {
  const __m256i entries =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  return _mm256_shuffle_epi8(entries, halves);
}

KESTRILON_VECTOR_FUNCTION __m256i high_halves(__m256i bytes) {
  return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

// Each byte of `block` replaced by the one `distance` places before it, reaching back into
// `previous`. The byte shift works within 16-byte lanes, so the lane before each lane is put
// beside it first.
template <int kDistance>
KESTRILON_VECTOR_FUNCTION __m256i bytes_before(__m256i block, __m256i previous) {
  const __m256i lanes_before = _mm256_permute2x128_si256(previous, block, 0x21);
  return _mm256_alignr_epi8(block, lanes_before, 16 - kDistance);
}

// Checks 32 bytes with the 32 before them; returns a non-zero byte where a shape is malformed.
KESTRILON_VECTOR_FUNCTION __m256i block_errors(__m256i block, __m256i previous) {
  const __m256i before1 = bytes_before<1>(block, previous);
  const __m256i shapes = _mm256_and_si256(
      _mm256_and_si256(lookup(high_halves(before1), kByte1High),
                       lookup(_mm256_and_si256(before1, _mm256_set1_epi8(0x0F)), kByte1Low)),
      lookup(high_halves(block), kByte2High));
  // The saturating subtraction leaves the top bit set exactly where a byte two back is at E0 or
  // above, or three back at F0 or above.
  const __m256i later_byte =
      _mm256_or_si256(_mm256_subs_epu8(bytes_before<2>(block, previous),
                                       _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                      _mm256_subs_epu8(bytes_before<3>(block, previous),
                                       _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80))));
  return _mm256_xor_si256(_mm256_and_si256(later_byte, _mm256_set1_epi8(static_cast<char>(0x80))),
                          shapes);
}

// Non-zero where the block ends inside a sequence: a lead byte among its last three bytes that
// needs more bytes than are left.
KESTRILON_VECTOR_FUNCTION __m256i unfinished(__m256i block) {
  constexpr char kAny = -1;
  const __m256i limits = _mm256_setr_epi8(
      kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
      kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
      static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm256_subs_epu8(block, limits);
}

// The state carried from one block to the next.
struct BlockState {
  __m256i previous;
  __m256i errors;
  __m256i pending;
};

KESTRILON_VECTOR_FUNCTION void check_block(BlockState& state, __m256i block) {
  state.errors = _mm256_or_si256(state.errors, block_errors(block, state.previous));
  state.pending = unfinished(block);
  state.previous = block;
}

#undef KESTRILON_VECTOR_FUNCTION

}  // namespace

[[gnu::target("avx2")]] bool is_valid_utf8_avx2(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const start = p;
  const Byte* const end = p + bytes.size();
  BlockState state{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  while (end - p >= 32) {
    check_block(state, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    p += 32;
  }
  if (p != end && end - start >= 64) {
    // The last 32 bytes again, with the 32 before them: a byte checked twice is checked the same
    // way both times, since its check looks only at the three bytes before it.
    state.previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end - 64));
    check_block(state, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end - 32)));
  } else if (p != end) {
    // The last bytes are checked in a block padded with ASCII, which closes off any open sequence.
    alignas(32) Byte last[32] = {};
    std::memcpy(last, p, static_cast<std::size_t>(end - p));
    check_block(state, _mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
  }
  const __m256i errors = _mm256_or_si256(state.errors, state.pending);
  return _mm256_testz_si256(errors, errors) != 0;
}

}  // namespace kestrilon::kernels::utf8_blocks

#endif
