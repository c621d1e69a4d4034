// The string scans of a processor wider than the build's baseline: AVX-512, 64 bytes at a time,
// out of line so that the rest of the program keeps the baseline instruction set. The baseline
// kernels (kernels/sse2.h) look at the first block of a run inline, which is all that most strings
// need, and hand a longer run over here when the processor has AVX-512 (x86-64 builds).
#pragma once

namespace kestrilon::kernels::wide {

/// Whether the wide scans were chosen when the program started (kernels/vector_level.h).
extern const bool kChosen;

/// As kernels::find_string_special; reads nothing outside [p, end).
const char* find_string_special(const char* p, const char* end);

/// As kernels::move_plain_run_back; reads nothing outside [p, end) and writes only the run.
const char* move_plain_run_back(const char* p, const char* end, char* out);

/// Past the closing quotation mark of the JSON string whose text starts at p, an unescaped byte
/// after its opening one, when the string is well-formed: no raw control byte, every escape one of
/// JSON's, every \u escape four hexadecimal digits, every surrogate in a pair. nullptr when it is
/// not, or when the text ends first; the grammar then reads the string its own way, to say where
/// and why. Reads nothing outside [p, end).
const char* skip_checked_string(const char* p, const char* end);

/// As kernels::find_last_line_feed.
const char* find_last_line_feed(const char* begin, const char* end);

}  // namespace kestrilon::kernels::wide
