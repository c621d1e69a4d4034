// The AVX-512 line feed search and marks of a text's bytes held against their scalar twins
// directly, whichever level the kernels run at: line feeds, and the bytes marked, at every
// place of texts up to past two 64-byte blocks, in heap blocks of exactly their size, so that a
// read past the end shows under the address sanitizer. On a processor without AVX-512 the cases
// are skipped, and the test says so. (The check of a string that is not kept is held against the
// grammar in tests/json/string_check_test.cpp, and the grammar that reads by the marks against
// the one that scans in tests/json/padded_text_test.cpp.) The first test prints the level the
// kernels run at, for the CI log.
#include "kernels/wide_scans.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/kernels.h"
#include "kernels/vector_level.h"

namespace kestrilon::kernels {
namespace wide_scans_test {

constexpr std::size_t kLongest = 140;

bool has_avx512() {
#if defined(KESTRILON_KERNELS_SSE2)
  return detected_vector_level() >= VectorLevel::Avx512;
#else
  return false;
#endif
}

#define KESTRILON_NEEDS_AVX512()                                                          \
  if (!has_avx512())                                                                      \
  GTEST_SKIP() << "this processor has no AVX-512 (or this build is not for x86-64): the " \
                  "AVX-512 kernels were not tested"

struct ExactCopy {
  explicit ExactCopy(std::string_view text)
      : bytes(std::make_unique<char[]>(text.size() + 1)), size(text.size()) {
    std::memcpy(bytes.get(), text.data(), text.size());
  }
  char* begin() { return bytes.get(); }
  char* end() { return bytes.get() + size; }
  std::unique_ptr<char[]> bytes;
  std::size_t size;
};

std::string plain_text(std::size_t length) {
  constexpr unsigned char kPlain[] = {'a', 0x20, 0x7F, 0x80, 0xFF, '!', '#', '[', ']', 0xE2};
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(kPlain[i % std::size(kPlain)]);
  return text;
}

TEST(WideScans, SayWhichKernelsRun) {
  const std::string line = "kernels: detected " +
                           std::string(vector_level_name(detected_vector_level())) + ", running " +
                           std::string(vector_level_name(chosen_vector_level())) +
                           ", inline scans " + std::string(kVectorName);
  RecordProperty("kernels", line);
  std::cout << line << "\n";
}

TEST(WideScans, LastLineFeedAgreesWithScalarTwin) {
  KESTRILON_NEEDS_AVX512();
#if defined(KESTRILON_KERNELS_SSE2)
  for (std::size_t length = 0; length <= kLongest; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (std::size_t second = at; second <= length; second += 7) {
        std::string text = plain_text(length);
        if (at < length) text[at] = '\n';
        if (second < length) text[second] = '\n';
        ExactCopy copy(text);
        ASSERT_EQ(wide::find_last_line_feed(copy.begin(), copy.end()),
                  scalar::find_last_line_feed(copy.begin(), copy.end()))
            << "find_last_line_feed on " << ::testing::PrintToString(text);
      }
    }
  }
#endif
}

// Every kind of marked byte (a quote, a backslash, the lowest and the highest control byte, the
// lowest and the highest digit) at every place, and a second one after it, among bytes that lie
// next to them in value ('/', ':', 0x20, 0x7F and the rest of plain_text), so that a run spans
// 64-byte words; the word past the marked ones is a sentinel that no version may write.
TEST(WideScans, TextMarksAgreeWithScalarTwin) {
  KESTRILON_NEEDS_AVX512();
#if defined(KESTRILON_KERNELS_SSE2)
  constexpr char kMarked[] = {'"', '\\', '\0', '\x1F', '0', '9'};
  constexpr std::uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Au;
  for (std::size_t length = 0; length <= kLongest; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (std::size_t second = at; second <= length; second += 29) {
        std::string text = plain_text(length);
        for (std::size_t i = 0; i < length; i += 5) text[i] = i % 2 == 0 ? '/' : ':';
        if (at < length) text[at] = kMarked[(at + second) % std::size(kMarked)];
        if (second < length) text[second] = kMarked[second % std::size(kMarked)];
        ExactCopy copy(text);
        const std::size_t words = length / 64 + 1;
        std::vector<std::uint64_t> wide_specials(words + 1, kSentinel);
        std::vector<std::uint64_t> wide_digits(words + 1, kSentinel);
        std::vector<std::uint64_t> scalar_specials(words + 1, kSentinel);
        std::vector<std::uint64_t> scalar_digits(words + 1, kSentinel);
        wide::mark_text(copy.begin(), length, wide_specials.data(), wide_digits.data());
        scalar::mark_text(copy.begin(), length, scalar_specials.data(), scalar_digits.data());
        ASSERT_EQ(wide_specials, scalar_specials)
            << "specials of " << ::testing::PrintToString(text);
        ASSERT_EQ(wide_digits, scalar_digits) << "digits of " << ::testing::PrintToString(text);
      }
    }
  }
#endif
}

}  // namespace wide_scans_test
}  // namespace kestrilon::kernels
