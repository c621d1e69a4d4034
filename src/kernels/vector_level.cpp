/*
 * Works out how far the processor and operating system support wide vectors, then lets an
 * environment variable lower that answer. The choice calls the detection, and each result is kept
 * in a function-local static, so a caller running during another file's static initialisation
 * still gets a settled value. Levels are compared by order, so the enumerators must stay
 * ascending.
 */
#include "kernels/vector_level.h"

#include <cstdint>
#include <cstdlib>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#define KESTRILON_X86_LEVELS 1
#endif

namespace kestrilon::kernels {
namespace {

#if defined(KESTRILON_X86_LEVELS)
// The register state the operating system saves (XCR0): bits 1 and 2 for the XMM and YMM halves,
// 5 to 7 for the mask registers and the upper ZMM halves and registers.
std::uint64_t saved_state() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  // Faults unless the operating system has enabled XSAVE, so ask_processor tests kOsxsave before
  // calling here.
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

VectorLevel ask_processor() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // Leaf 7, read below for the AVX2 and AVX-512 bits, must exist before it is queried.
  if (__get_cpuid_max(0, nullptr) < 7) return VectorLevel::Baseline;
  __cpuid(1, eax, ebx, ecx, edx);
  constexpr unsigned kOsxsave = 1u << 27;
  constexpr unsigned kAvx = 1u << 28;
  if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return VectorLevel::Baseline;
  const std::uint64_t state = saved_state();
  constexpr std::uint64_t kYmmState = 0x6;
  constexpr std::uint64_t kZmmState = 0xE6;
  if ((state & kYmmState) != kYmmState) return VectorLevel::Baseline;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  constexpr unsigned kAvx2 = 1u << 5;
  constexpr unsigned kAvx512F = 1u << 16;
  constexpr unsigned kAvx512Bw = 1u << 30;
  constexpr unsigned kAvx512Vl = 1u << 31;
  if ((ebx & kAvx2) == 0) return VectorLevel::Baseline;
  constexpr unsigned kAvx512 = kAvx512F | kAvx512Bw | kAvx512Vl;
  // With saved state 0x6, a processor that has all three AVX-512 bits still gets Avx2.
  if ((ebx & kAvx512) == kAvx512 && (state & kZmmState) == kZmmState) return VectorLevel::Avx512;
  return VectorLevel::Avx2;
}
#endif

VectorLevel choose() {
  const VectorLevel detected = detected_vector_level();
  const char* asked = std::getenv("KESTRILON_KERNELS");
  VectorLevel level;
  // The order matters: level is unset until parsing succeeds. Asking for avx512 where Avx2 was
  // detected yields Avx2.
  if (asked == nullptr || !parse_vector_level(asked, level) || level > detected) return detected;
  return level;
}

}  // namespace

VectorLevel detected_vector_level() {
#if defined(KESTRILON_X86_LEVELS)
  static const VectorLevel level = ask_processor();
  return level;
#else
  return VectorLevel::Baseline;
#endif
}

VectorLevel chosen_vector_level() {
  static const VectorLevel level = choose();
  return level;
}

std::string_view vector_level_name(VectorLevel level) {
  switch (level) {
    case VectorLevel::Avx2:
      return "avx2";
    case VectorLevel::Avx512:
      return "avx512";
    case VectorLevel::Baseline:
      break;
  }
  return "baseline";
}

bool parse_vector_level(std::string_view name, VectorLevel& level) {
  for (const VectorLevel candidate :
       {VectorLevel::Baseline, VectorLevel::Avx2, VectorLevel::Avx512}) {
    // The match is exact, so AVX2 in capitals fails and leaves level untouched.
    if (name == vector_level_name(candidate)) {
      level = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace kestrilon::kernels
