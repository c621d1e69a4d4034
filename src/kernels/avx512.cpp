// The AVX-512 string scans and line feed search (kernels/wide_scans.h). Built for every x86 target
// with function-level target attributes, so that the rest of the program keeps the baseline
// instruction set; chosen only where the processor and the operating system have AVX-512.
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

// One bit for each byte of `block`, in memory order, set where the byte is string-special.
KESTRILON_AVX512_INLINE __mmask64 string_special_bits(__m512i block) {
  return _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('"')) |
         _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('\\')) |
         _mm512_cmple_epu8_mask(block, _mm512_set1_epi8(0x1F));
}

}  // namespace

const bool kChosen = chosen_vector_level() == VectorLevel::Avx512;

[[KESTRILON_AVX512]] const char* find_string_special(const char* p, const char* end) {
  while (end - p >= 64) {
    const __mmask64 special = string_special_bits(_mm512_loadu_si512(p));
    if (special != 0) return p + __builtin_ctzll(special);
    p += 64;
  }
  // The bytes past the end are masked off the load, and so never read.
  const __mmask64 left = first_bits(static_cast<std::size_t>(end - p));
  const __mmask64 special = string_special_bits(_mm512_maskz_loadu_epi8(left, p)) & left;
  return special != 0 ? p + __builtin_ctzll(special) : end;
}

[[KESTRILON_AVX512]] const char* move_plain_run_back(const char* p, const char* end, char* out) {
  for (;;) {
    const auto count = static_cast<std::size_t>(end - p);
    const __mmask64 left = first_bits(count);
    const __m512i block = _mm512_maskz_loadu_epi8(left, p);
    const __mmask64 special = string_special_bits(block) & left;
    if (special != 0 || count <= 64) {
      // Only the run's bytes are stored: the mask leaves every byte after it as it was.
      const std::size_t run =
          special != 0 ? static_cast<std::size_t>(__builtin_ctzll(special)) : count;
      _mm512_mask_storeu_epi8(out, first_bits(run), block);
      return p + run;
    }
    _mm512_storeu_si512(out, block);
    p += 64;
    out += 64;
  }
}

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

// The letters that may follow a backslash.
KESTRILON_AVX512_INLINE std::uint64_t escape_letters(__m512i block) {
  return bytes_equal(block, '"') | bytes_equal(block, '\\') | bytes_equal(block, '/') |
         bytes_equal(block, 'b') | bytes_equal(block, 'f') | bytes_equal(block, 'n') |
         bytes_equal(block, 'r') | bytes_equal(block, 't') | bytes_equal(block, 'u');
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
    // \u escapes: every one in the block, those judged here, and the surrogates among them by
    // their first two digits.
    const std::uint64_t lower_d = bytes_equal(_mm512_or_si512(block, _mm512_set1_epi8(0x20)), 'd');
    const std::uint64_t high_8_to_b =
        _mm512_cmple_epu8_mask(
            _mm512_sub_epi8(_mm512_or_si512(block, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('8')),
            _mm512_set1_epi8(1)) |
        _mm512_cmple_epu8_mask(
            _mm512_sub_epi8(_mm512_or_si512(block, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a')),
            _mm512_set1_epi8(1));
    const std::uint64_t high_c_to_f = _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(_mm512_or_si512(block, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('c')),
        _mm512_set1_epi8(3));
    const std::uint64_t all_units = (escapes << 1) & bytes_equal(block, 'u');
    const std::uint64_t surrogate = all_units & (lower_d >> 1);
    const std::uint64_t units = all_units & letters;
    const std::uint64_t leading = units & surrogate & (high_8_to_b >> 2);
    const std::uint64_t trailing = units & surrogate & (high_c_to_f >> 2);
    // Each leading surrogate is followed at once by a trailing one, in the string; every trailing
    // one judged here follows a leading one.
    if ((leading >> (64 - 6)) != 0) return nullptr;  // no room for the pair before the quote
    const std::uint64_t partners = leading << 6;
    const std::uint64_t all_trailing = all_units & surrogate & (high_c_to_f >> 2);
    if ((partners & ~(all_trailing & in_string)) != 0) return nullptr;
    if ((trailing & ~partners) != 0) return nullptr;
    const std::uint64_t checked_units = units | partners;
    const std::uint64_t digits =
        (checked_units << 1) | (checked_units << 2) | (checked_units << 3) | (checked_units << 4);
    if ((digits & ~(hex_digits(block) & in_string)) != 0) return nullptr;
    if (quotes != 0) return p + __builtin_ctzll(quotes) + 1;
    const std::uint64_t next = escapes & ~judged & ~(partners >> 1);
    p += next != 0 ? __builtin_ctzll(next) : 64;
  }
}

}  // namespace kestrilon::kernels::wide

#endif
