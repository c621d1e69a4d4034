// Says which kernels kestrilon runs on this machine: the level detected from the processor and the
// operating system, and the one chosen (KESTRILON_KERNELS may ask for a lower one), by the same
// code as the program's. For the bench's report.
#include <cstdio>
#include <string_view>

#include "kernels/kernels.h"
#include "kernels/vector_level.h"

int main() {
  namespace kernels = kestrilon::kernels;
  const std::string_view detected = kernels::vector_level_name(kernels::detected_vector_level());
  const std::string_view chosen = kernels::vector_level_name(kernels::chosen_vector_level());
  std::printf("%.*s (detected %.*s; inline scans %.*s)\n", static_cast<int>(chosen.size()),
              chosen.data(), static_cast<int>(detected.size()), detected.data(),
              static_cast<int>(kernels::kVectorName.size()), kernels::kVectorName.data());
  return 0;
}
