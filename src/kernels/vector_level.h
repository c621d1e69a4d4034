// Which instruction sets the out-of-line kernels may use on this processor, decided once when the
// program starts. x86-64 builds ask the processor (CPUID) and the operating system (XGETBV: whether
// it saves the YMM and ZMM registers on a task switch); every other build has one level only.
#pragma once

#include <string_view>

namespace kestrilon::kernels {

/// The levels, each with every instruction set of the ones before it.
enum class VectorLevel {
  Baseline,  ///< The target's own baseline: SSE2 on x86-64, NEON on aarch64, words elsewhere.
  Avx2,      ///< AVX2, its registers saved by the operating system.
  Avx512,    ///< AVX-512 F, BW and VL, the ZMM and mask registers saved by the operating system.
};

/// The highest level this processor and its operating system allow.
VectorLevel detected_vector_level();

/// The level the kernels run at: the detected one, or a lower one that the environment variable
/// KESTRILON_KERNELS asks for (`avx2`, or `baseline`), for measuring one level against another; a
/// higher level than the processor has, or any other value, is not taken.
VectorLevel chosen_vector_level();

/// `baseline`, `avx2` or `avx512`.
std::string_view vector_level_name(VectorLevel level);

/// The level a name stands for, as chosen_vector_level reads it; false for an unknown name.
bool parse_vector_level(std::string_view name, VectorLevel& level);

}  // namespace kestrilon::kernels
