// A table for selecting the first bytes of a 16-byte block, shared by the vector kernels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrilon::kernels {

/// Sixteen bytes of all ones, then sixteen of zeros: the 16 bytes from kPrefixMaskOffset - n on
/// select the first n bytes of a block.
inline constexpr std::size_t kPrefixMaskOffset = 16;
alignas(16) inline constexpr std::uint8_t kPrefixMasks[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

}  // namespace kestrilon::kernels
