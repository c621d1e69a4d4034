// The byte kernels: the loops that carry almost every byte of the input. Each has a portable scalar
// twin (kernels/scalar.h) that says what it does, and faster versions for the targets built:
// SSE2 and AVX2 on x86-64, NEON on aarch64, 64-bit words everywhere (kernels/word.h). The rest of
// the program calls them by the names below, never a version directly.
//
// Each kernel's version is chosen in one place. The inline kernels use only instructions of their
// target's baseline, so they are chosen at compile time, here; on x86-64 the line feed search and
// the check of a string that is not kept go to the AVX-512 kernels (kernels/wide_scans.h) where the
// processor has AVX-512. The UTF-8 check is out of line and chosen when the program starts, in
// kernels/utf8.cpp: AVX-512 or AVX2 where the processor has it. kernels/vector_level.h decides the
// level once, from the processor and the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kernels/scalar.h"
#include "kernels/wide_scans.h"
#include "kernels/word.h"

#if defined(__SSE2__)
#include "kernels/sse2.h"
#define KESTRILON_KERNELS_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN)
#include "kernels/neon.h"
#define KESTRILON_KERNELS_NEON 1
#endif

namespace kestrilon::kernels {

// The block-wise versions of the inline kernels in this build, and their name; the scalar twins
// where the target has none.
#if defined(KESTRILON_KERNELS_SSE2)
namespace vector = sse2;
inline constexpr std::string_view kVectorName = "sse2";
#elif defined(KESTRILON_KERNELS_NEON)
namespace vector = neon;
inline constexpr std::string_view kVectorName = "neon";
#else
namespace vector = scalar;
inline constexpr std::string_view kVectorName = "scalar";
#endif

/// The first string-special byte in [p, end) (see is_string_special), or `end`.
inline const char* find_string_special(const char* p, const char* end) {
  return vector::find_string_special(p, end);
}

/// The first string-special byte in [p, end), or `end`, copying the run before it to an `out` at or
/// before p in the same text: exactly the run is written, each byte only once it has been read, so
/// the bytes between the run's copy and p stay as they were.
inline const char* move_plain_run_back(const char* p, const char* end, char* out) {
  return vector::move_plain_run_back(p, end, out);
}

/// Puts a space in place of every carriage return and line feed in [begin, end).
inline void flatten_line_breaks(char* begin, char* end) {
  vector::flatten_line_breaks(begin, end);
}

/// The first byte in [p, end) that is no ASCII digit, or `end`.
inline const char* find_non_digit(const char* p, const char* end) {
  return word::find_non_digit(p, end);
}

/// The last line feed in [begin, end), or nullptr: where the whole lines of a block end.
inline const char* find_last_line_feed(const char* begin, const char* end) {
#if defined(KESTRILON_KERNELS_SSE2)
  if (wide::kChosen) return wide::find_last_line_feed(begin, end);
#endif
  return word::find_last_line_feed(begin, end);
}

// Scans of a padded text: one that a byte they stop at ends (the grammar puts a zero byte there,
// which is string-special and no digit), with kPaddedScanOverrun readable bytes after that byte.
// They look at whole blocks and never at the end.

/// The first string-special byte from p on.
inline const char* find_string_special_padded(const char* p) {
  return vector::find_string_special_padded(p);
}

/// The first byte from p on that is no ASCII digit.
inline const char* find_non_digit_padded(const char* p) {
  return word::find_non_digit_padded(p);
}

/// Past the closing quotation mark of a well-formed JSON string whose text goes on at p, an
/// unescaped byte after its opening quotation mark (see wide::skip_checked_string): 64 bytes at a
/// time where the processor has AVX-512. nullptr for a string that is not well-formed, and for any
/// string on other processors: the grammar then reads it byte by byte, to say where and why.
inline const char* skip_checked_string(const char* p, const char* end) {
#if defined(KESTRILON_KERNELS_SSE2)
  if (wide::kChosen) return wide::skip_checked_string(p, end);
#endif
  static_cast<void>(p);
  static_cast<void>(end);
  return nullptr;
}

/// The longest text that mark_text is asked to mark.
inline constexpr std::size_t kMarkedTextSize = 32768;
/// The shortest: on shorter lines, such as most events, making the marks cost more than reading
/// by them saved.
inline constexpr std::size_t kShortestMarkedText = 1024;

/// Whether texts are marked before they are read (mark_text): where the processor has AVX-512.
/// The marks pay only where a 64-byte block is marked in a few instructions (at AVX2, 32 bytes at
/// a time, they cost more than they saved on some streams).
inline bool marks_texts() {
#if defined(KESTRILON_KERNELS_SSE2)
  return wide::kChosen;
#else
  return false;
#endif
}

/// Marks the string-special bytes and the digits of [begin, begin + size), at most
/// kMarkedTextSize bytes, as wide::mark_text does (its scalar twin is scalar::mark_text); only
/// where marks_texts().
inline void mark_text(const char* begin, std::size_t size, std::uint64_t* specials,
                      std::uint64_t* digits) {
#if defined(KESTRILON_KERNELS_SSE2)
  wide::mark_text(begin, size, specials, digits);
#else
  scalar::mark_text(begin, size, specials, digits);
#endif
}

/// True when `bytes` is well-formed UTF-8: no overlong form, no encoded surrogate, nothing above
/// U+10FFFF, no truncated sequence and no stray continuation byte. Reads nothing outside `bytes`.
bool is_valid_utf8(std::string_view bytes);

/// How many bytes at the start of `bytes` are well-formed UTF-8 by the same rule, up to where the
/// first ill-formed sequence starts (bytes.size() when there is none). Byte by byte: for pointing
/// at the fault once a check has failed.
std::size_t valid_utf8_length(std::string_view bytes);

/// One version of the UTF-8 check that this build has, for the tests that hold each against the
/// scalar twin.
struct Utf8Version {
  std::string_view name;
  bool (*check)(std::string_view bytes);
  bool available;  ///< Whether this processor can run it.
};

/// Every version of the UTF-8 check in this build, the scalar twin first.
std::span<const Utf8Version> utf8_versions();

}  // namespace kestrilon::kernels
