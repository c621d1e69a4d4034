// What the block-wise UTF-8 checks share: the tables by which they judge each byte together with
// the bytes before it, and their entry points, chosen in kernels/utf8.cpp.
//
// The check looks at every byte together with the one, two and three bytes before it. Each
// malformed shape shows in the pair (byte before, byte): three table lookups, by the high and low
// half of the byte before and the high half of the byte, each give the set of shapes that the half
// allows, and a shape is present where all three allow it. The one shape a pair cannot judge, a
// continuation byte after a continuation byte, is right exactly where the byte is the third or
// fourth of a sequence, which the bytes two and three back tell: a byte two back at E0 or above,
// or three back at F0 or above. A block that ends inside a sequence leaves it pending for the next
// block, or for the end of the text, where it is an error.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrilon::kernels::utf8_blocks {

using Byte = std::uint8_t;

namespace shape {
inline constexpr Byte kTooShort = 1 << 0;      // a lead byte followed by a lead byte or ASCII
inline constexpr Byte kTooLong = 1 << 1;       // ASCII followed by a continuation byte
inline constexpr Byte kOverlong3 = 1 << 2;     // E0 80 to E0 9F
inline constexpr Byte kTooLarge = 1 << 3;      // F4 90 and above, F5 and above
inline constexpr Byte kSurrogate = 1 << 4;     // ED A0 to ED BF
inline constexpr Byte kOverlong2 = 1 << 5;     // C0 and C1 followed by a continuation byte
inline constexpr Byte kTooLarge1000 = 1 << 6;  // F5 to FF followed by 80 to 8F
inline constexpr Byte kOverlong4 = 1 << 6;     // F0 80 to F0 8F; shares its bit, the lead differs
inline constexpr Byte kTwoConts = 1 << 7;      // a continuation byte followed by one
inline constexpr Byte kCarry = kTooShort | kTooLong | kTwoConts;  // decided by the high halves
}  // namespace shape

// By the high half of the byte before.
inline constexpr Byte kByte1High[16] = {
    // 0_______ : ASCII
    shape::kTooLong, shape::kTooLong, shape::kTooLong, shape::kTooLong, shape::kTooLong,
    shape::kTooLong, shape::kTooLong, shape::kTooLong,
    // 10______ : continuation
    shape::kTwoConts, shape::kTwoConts, shape::kTwoConts, shape::kTwoConts,
    // 1100____ : C0 to CF
    shape::kTooShort | shape::kOverlong2,
    // 1101____
    shape::kTooShort,
    // 1110____
    shape::kTooShort | shape::kOverlong3 | shape::kSurrogate,
    // 1111____
    shape::kTooShort | shape::kTooLarge | shape::kTooLarge1000 | shape::kOverlong4};

// By the low half of the byte before.
inline constexpr Byte kByte1Low[16] = {
    // ____0000
    shape::kCarry | shape::kOverlong3 | shape::kOverlong2 | shape::kOverlong4,
    // ____0001
    shape::kCarry | shape::kOverlong2,
    // ____001_
    shape::kCarry, shape::kCarry,
    // ____0100
    shape::kCarry | shape::kTooLarge,
    // ____0101 to ____1100
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    // ____1101
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000 | shape::kSurrogate,
    // ____111_
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000,
    shape::kCarry | shape::kTooLarge | shape::kTooLarge1000};

// By the high half of the byte itself.
inline constexpr Byte kByte2High[16] = {
    // 0_______ : ASCII
    shape::kTooShort, shape::kTooShort, shape::kTooShort, shape::kTooShort, shape::kTooShort,
    shape::kTooShort, shape::kTooShort, shape::kTooShort,
    // 1000____
    shape::kTooLong | shape::kOverlong2 | shape::kTwoConts | shape::kOverlong3 |
        shape::kTooLarge1000 | shape::kOverlong4,
    // 1001____
    shape::kTooLong | shape::kOverlong2 | shape::kTwoConts | shape::kOverlong3 | shape::kTooLarge,
    // 101_____
    shape::kTooLong | shape::kOverlong2 | shape::kTwoConts | shape::kSurrogate | shape::kTooLarge,
    shape::kTooLong | shape::kOverlong2 | shape::kTwoConts | shape::kSurrogate | shape::kTooLarge,
    // 11______ : a lead byte
    shape::kTooShort, shape::kTooShort, shape::kTooShort, shape::kTooShort};

/// The AVX2 check, 32 bytes at a time; only for processors with AVX2 (x86-64 builds).
bool is_valid_utf8_avx2(std::string_view bytes);
/// The AVX-512 check, 64 bytes at a time; only for processors with AVX-512 F, BW and VL (x86-64
/// builds).
bool is_valid_utf8_avx512(std::string_view bytes);
/// The NEON check, 16 bytes at a time (aarch64 builds).
bool is_valid_utf8_neon(std::string_view bytes);

}  // namespace kestrilon::kernels::utf8_blocks
