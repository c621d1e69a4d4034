// The kernels of a processor wider than the build's baseline: AVX-512, 64 bytes at a time, out of
// line so that the rest of the program keeps the baseline instruction set, and chosen where the
// processor and the operating system have AVX-512 (x86-64 builds). The plain runs of strings stay
// with the inline scans (kernels/sse2.h): most end in their first 16-byte block, and a call for the
// rest cost more than the wider steps gained; inline 64-byte scans too, in a grammar built for
// AVX-512 (their compares give mask registers, slow to move to general ones). Instead, a line of
// up to kernels::kMarkedTextSize bytes has its string-special bytes and its digits marked before it
// is read, 64 bytes to a word, and the grammar finds the end of each plain run and of each run of
// digits by the marks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrilon::kernels::wide {

/// Whether these kernels were chosen when the program started (kernels/vector_level.h).
extern const bool kChosen;

/// Past the closing quotation mark of the JSON string whose text starts at p, an unescaped byte
/// after its opening one, when the string is well-formed: no raw control byte, every escape one of
/// JSON's, every \u escape four hexadecimal digits, every surrogate in a pair. nullptr when it is
/// not, or when the text ends first; the grammar then reads the string its own way, to say where
/// and why. Reads nothing outside [p, end).
const char* skip_checked_string(const char* p, const char* end);

/// Marks the bytes of [begin, begin + size), byte i as bit i % 64 of word i / 64: the
/// string-special ones in `specials`, and the byte at `size` too (a padded text's terminator), and
/// the ASCII digits in `digits`. Writes words 0 to size / 64 of each, every bit of them, and reads
/// nothing outside [begin, begin + size).
void mark_text(const char* begin, std::size_t size, std::uint64_t* specials, std::uint64_t* digits);

/// As kernels::find_last_line_feed.
const char* find_last_line_feed(const char* begin, const char* end);

}  // namespace kestrilon::kernels::wide
