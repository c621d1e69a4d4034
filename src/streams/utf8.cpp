#include "streams/utf8.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the compiler can build a function for a later instruction set than the rest of the program,
// a block-wise check with AVX2 is chosen at run time on processors that have it.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KESTRILON_UTF8_VECTOR 1
#else
#define KESTRILON_UTF8_VECTOR 0
#endif

#if KESTRILON_UTF8_VECTOR
#include <immintrin.h>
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

#if KESTRILON_UTF8_VECTOR

// The block-wise check looks at every byte together with the one, two and three bytes before it.
// Each malformed shape shows in the pair (byte before, byte): three table lookups, by the high and
// low half of the byte before and the high half of the byte, each give the set of shapes that the
// half allows, and a shape is present where all three allow it. The one shape a pair cannot judge,
// a continuation byte after a continuation byte, is right exactly where the byte is the third or
// fourth of a sequence, which the bytes two and three back tell.
namespace shape {
constexpr Byte kTooShort = 1 << 0;      // a lead byte followed by a lead byte or ASCII
constexpr Byte kTooLong = 1 << 1;       // ASCII followed by a continuation byte
constexpr Byte kOverlong3 = 1 << 2;     // E0 80 to E0 9F
constexpr Byte kTooLarge = 1 << 3;      // F4 90 and above, F5 and above
constexpr Byte kSurrogate = 1 << 4;     // ED A0 to ED BF
constexpr Byte kOverlong2 = 1 << 5;     // C0 and C1 followed by a continuation byte
constexpr Byte kTooLarge1000 = 1 << 6;  // F5 to FF followed by 80 to 8F
constexpr Byte kOverlong4 = 1 << 6;     // F0 80 to F0 8F; shares its bit, the lead byte differs
constexpr Byte kTwoConts = 1 << 7;      // a continuation byte followed by one
constexpr Byte kCarry = kTooShort | kTooLong | kTwoConts;  // decided by the high halves alone
}  // namespace shape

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

using namespace shape;

constexpr Byte kByte1High[16] = {
    // 0_______ : ASCII
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    // 10______ : continuation
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    // 1100____ : C0 to CF
    kTooShort | kOverlong2,
    // 1101____
    kTooShort,
    // 1110____
    kTooShort | kOverlong3 | kSurrogate,
    // 1111____
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

constexpr Byte kByte1Low[16] = {
    // ____0000
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    // ____0001
    kCarry | kOverlong2,
    // ____001_
    kCarry, kCarry,
    // ____0100
    kCarry | kTooLarge,
    // ____0101 to ____1111
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    // ____1101
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};

constexpr Byte kByte2High[16] = {
    // 0_______ : ASCII
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    // 1000____
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    // 1001____
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    // 101_____
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    // 11______ : a lead byte
    kTooShort, kTooShort, kTooShort, kTooShort};

// Checks 32 bytes with the 32 before them; returns a non-zero byte where a shape is malformed.
KESTRILON_VECTOR_FUNCTION __m256i block_errors(__m256i block, __m256i previous) {
  const __m256i before1 = bytes_before<1>(block, previous);
  const __m256i shapes = _mm256_and_si256(
      _mm256_and_si256(lookup(high_halves(before1), kByte1High),
                       lookup(_mm256_and_si256(before1, _mm256_set1_epi8(0x0F)), kByte1Low)),
      lookup(high_halves(block), kByte2High));
  // A byte two back at E0 or above, or three back at F0 or above, makes this byte a third or
  // fourth one: the saturating subtraction leaves the top bit set exactly then.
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

[[gnu::target("avx2")]] bool is_valid_utf8_avx2(const Byte* p, const Byte* end) {
  const Byte* const start = p;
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

#undef KESTRILON_VECTOR_FUNCTION

#endif

}  // namespace

namespace utf8_detail {

bool is_valid_utf8_portable(std::string_view bytes) {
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

#if KESTRILON_UTF8_VECTOR
bool vector_check_available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool is_valid_utf8_vector(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  return is_valid_utf8_avx2(p, p + bytes.size());
}
#else
bool vector_check_available() {
  return false;
}
bool is_valid_utf8_vector(std::string_view bytes) {
  return is_valid_utf8_portable(bytes);
}
#endif

}  // namespace utf8_detail

namespace {
// Decided once, before main runs.
const bool kVectorCheck = utf8_detail::vector_check_available();
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return kVectorCheck ? utf8_detail::is_valid_utf8_vector(bytes)
                      : utf8_detail::is_valid_utf8_portable(bytes);
}

}  // namespace kestrilon::streams
