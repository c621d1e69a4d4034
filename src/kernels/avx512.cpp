// The AVX-512 line feed search, marks of a text's bytes and check of a string that is not kept
// (kernels/wide_scans.h).
// Built for every x86 target with function-level target attributes, so that the rest of the
// program keeps the baseline instruction set; chosen only where the processor and the operating
// system have AVX-512.
#include "kernels/vector_level.h"
#include "kernels/wide_scans.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__SSE2__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kestrilon::kernels::wide {
namespace {

#define KESTRILON_AVX512 gnu::target("avx512f,avx512bw,avx512vl")
#define KESTRILON_AVX512_INLINE [[KESTRILON_AVX512, gnu::always_inline]] inline

// The first `count` bits, all of them from 64 on.
KESTRILON_AVX512_INLINE __mmask64 first_bits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace

const bool kChosen = chosen_vector_level() == VectorLevel::Avx512;

[[KESTRILON_AVX512]] const char* find_last_line_feed(const char* begin, const char* end) {
  const __m512i line_feed = _mm512_set1_epi8('\n');
  while (end - begin >= 64) {
    const __mmask64 found = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(end - 64), line_feed);
    if (found != 0) return end - 64 + static_cast<std::size_t>(63 - __builtin_clzll(found));
    end -= 64;
  }
  const __mmask64 left = first_bits(static_cast<std::size_t>(end - begin));
  const __mmask64 found =
      _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(left, begin), line_feed) & left;
  return found != 0 ? begin + static_cast<std::size_t>(63 - __builtin_clzll(found)) : nullptr;
}

namespace {

// The marks of one block of `left` bytes.
KESTRILON_AVX512_INLINE void mark_block(__m512i block, std::uint64_t left, std::uint64_t& special,
                                        std::uint64_t& digit) {
  special = (_mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('"')) |
             _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('\\')) |
             _mm512_cmple_epu8_mask(block, _mm512_set1_epi8(0x1F))) &
            left;
  digit =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(block, _mm512_set1_epi8('0')), _mm512_set1_epi8(9)) &
      left;
}

}  // namespace

[[KESTRILON_AVX512]] void mark_text(const char* begin, std::size_t size, std::uint64_t* specials,
                                    std::uint64_t* digits) {
  const char* p = begin;
  const char* const end = begin + size;
  while (end - p >= 64) {
    mark_block(_mm512_loadu_si512(p), ~std::uint64_t{0}, *specials++, *digits++);
    p += 64;
  }
  const auto count = static_cast<std::size_t>(end - p);
  const __mmask64 left = first_bits(count);
  mark_block(_mm512_maskz_loadu_epi8(left, p), left, *specials, *digits);
  *specials |= std::uint64_t{1} << count;
}

namespace {

// One bit for each byte of `block` that equals `byte`.
KESTRILON_AVX512_INLINE std::uint64_t bytes_equal(__m512i block, char byte) {
  return _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(byte));
}

// The bytes that a backslash escapes, for a block whose first byte no backslash escapes: a run of
// backslashes escapes the byte after it when it is odd, counted from where it starts.
KESTRILON_AVX512_INLINE std::uint64_t escaped_bytes(std::uint64_t backslashes) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t follows = backslashes << 1;
  const std::uint64_t odd_starts = backslashes & ~kEven & ~follows;
  const std::uint64_t even_runs = odd_starts + backslashes;
  return (kEven ^ (even_runs << 1)) & follows;
}

// The hexadecimal digits of `block`.
KESTRILON_AVX512_INLINE std::uint64_t hex_digits(__m512i block) {
  const __m512i lower = _mm512_or_si512(block, _mm512_set1_epi8(0x20));
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(block, _mm512_set1_epi8('0')),
                                _mm512_set1_epi8(9)) |
         _mm512_cmple_epu8_mask(_mm512_sub_epi8(lower, _mm512_set1_epi8('a')), _mm512_set1_epi8(5));
}

// For the letters that may follow a backslash, " / \\ b f n r t u: by the low half of a byte, the
// high halves (0 to 7, as bits) that make a letter with it; by the high half, its bit.
alignas(16) constexpr std::uint8_t kLetterHighsByLow[16] = {
    0,      0,     1 << 2 | 1 << 6 | 1 << 7, 0, 1 << 7, 1 << 7, 1 << 6, 0, 0, 0, 0, 0, 1 << 5, 0,
    1 << 6, 1 << 2};
alignas(16) constexpr std::uint8_t kBitOfHigh[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                     0, 0, 0, 0, 0,  0,  0,  0};

// The table's entry for each byte's value in 0 to 15, in all four 16-byte lanes.
KESTRILON_AVX512_INLINE __m512i lookup(__m512i halves, const std::uint8_t (&table)[16]) {
  // The masked form, whose lanes start as zeros: the plain one starts from an undefined register.
  const __m512i entries = _mm512_mask_broadcast_i32x4(
      _mm512_setzero_si512(), 0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
  return _mm512_shuffle_epi8(entries, halves);
}

// The letters that may follow a backslash.
KESTRILON_AVX512_INLINE std::uint64_t escape_letters(__m512i block) {
  const __m512i low = _mm512_and_si512(block, _mm512_set1_epi8(0x0F));
  const __m512i high = _mm512_and_si512(_mm512_srli_epi16(block, 4), _mm512_set1_epi8(0x0F));
  return _mm512_test_epi8_mask(lookup(low, kLetterHighsByLow), lookup(high, kBitOfHigh));
}

inline constexpr std::uint64_t kFailed = ~std::uint64_t{0};

// Checks the \u escapes judged in a block (`units & letters`, on their `u`): four hexadecimal
// digits each, in the string, and every surrogate in a pair, the leading one first. Returns the
// `u` bits of the trailing surrogates that follow leading ones judged here, or kFailed.
KESTRILON_AVX512_INLINE std::uint64_t check_units(__m512i block, std::uint64_t all_units,
                                                  std::uint64_t letters, std::uint64_t in_string) {
  // Surrogates by their first two digits: D8 to DB lead, DC to DF trail.
  const __m512i lower = _mm512_or_si512(block, _mm512_set1_epi8(0x20));
  const std::uint64_t digit_d = bytes_equal(lower, 'd');
  const std::uint64_t digit_8_to_b =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(lower, _mm512_set1_epi8('8')), _mm512_set1_epi8(1)) |
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(lower, _mm512_set1_epi8('a')), _mm512_set1_epi8(1));
  const std::uint64_t digit_c_to_f =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(lower, _mm512_set1_epi8('c')), _mm512_set1_epi8(3));
  const std::uint64_t surrogate = all_units & (digit_d >> 1);
  const std::uint64_t units = all_units & letters;
  const std::uint64_t leading = units & surrogate & (digit_8_to_b >> 2);
  const std::uint64_t trailing = units & surrogate & (digit_c_to_f >> 2);
  if ((leading >> (64 - 6)) != 0) return kFailed;  // no room for the pair before the quote
  // Each leading surrogate is followed at once by a trailing one, in the string; every trailing
  // one judged here follows a leading one.
  const std::uint64_t partners = leading << 6;
  const std::uint64_t all_trailing = all_units & surrogate & (digit_c_to_f >> 2);
  if ((partners & ~(all_trailing & in_string)) != 0) return kFailed;
  if ((trailing & ~partners) != 0) return kFailed;
  const std::uint64_t checked = units | partners;
  const std::uint64_t digits = (checked << 1) | (checked << 2) | (checked << 3) | (checked << 4);
  if ((digits & ~(hex_digits(block) & in_string)) != 0) return kFailed;
  return partners;
}

}  // namespace

// A block that the string goes on past is judged up to its 52nd byte, where an escape that starts
// there has its digits, and a leading surrogate's escape the trailing one after it, within the
// block; the next block starts at the first escape from there on that is not such a trailing one.
[[KESTRILON_AVX512]] const char* skip_checked_string(const char* p, const char* end) {
  constexpr unsigned kJudged = 52;
  for (;;) {
    const auto count = static_cast<std::size_t>(end - p);
    const std::uint64_t left = first_bits(count);
    const __m512i block = _mm512_maskz_loadu_epi8(left, p);
    const std::uint64_t backslashes = bytes_equal(block, '\\') & left;
    const std::uint64_t escaped = escaped_bytes(backslashes);
    const std::uint64_t quotes = bytes_equal(block, '"') & left & ~escaped;
    // The bytes of the string in this block, and those judged here.
    const std::uint64_t in_string = quotes != 0 ? (quotes & (0 - quotes)) - 1 : left;
    const std::uint64_t judged = quotes != 0 ? in_string : first_bits(kJudged) & left;
    if ((_mm512_cmple_epu8_mask(block, _mm512_set1_epi8(0x1F)) & in_string) != 0) return nullptr;
    if (quotes == 0 && count <= 64) return nullptr;  // the text ends inside the string
    const std::uint64_t escapes = backslashes & ~escaped;
    const std::uint64_t letters = (escapes & judged) << 1;
    if ((letters & ~escape_letters(block)) != 0) return nullptr;
    // \u escapes: every one in the block, and those judged here.
    const std::uint64_t all_units = (escapes << 1) & bytes_equal(block, 'u');
    std::uint64_t partners = 0;
    if ((all_units & letters) != 0) {
      partners = check_units(block, all_units, letters, in_string);
      if (partners == kFailed) return nullptr;
    }
    if (quotes != 0) return p + __builtin_ctzll(quotes) + 1;
    const std::uint64_t next = escapes & ~judged & ~(partners >> 1);
    p += next != 0 ? __builtin_ctzll(next) : 64;
  }
}

}  // namespace kestrilon::kernels::wide

#endif
