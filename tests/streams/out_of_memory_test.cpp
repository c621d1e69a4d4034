#include "streams/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRILON_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KESTRILON_ADDRESS_SANITIZER 1
#endif

#if defined(KESTRILON_ADDRESS_SANITIZER)
// The address sanitizer ends the process itself on an impossible request unless told to let the
// allocator answer with a null pointer, which is the case under test.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace kestrilon::streams {
namespace {

// A size no allocator can serve, hidden from the optimiser so the request is really made.
std::size_t impossible_size() {
  volatile std::size_t size = std::numeric_limits<std::size_t>::max() / 2;
  return size;
}

// Under qemu-user the dying child's error stream ends with the emulator's own line about the
// signal.
#if defined(KESTRILON_TEST_EMULATOR)
constexpr const char* kEmulatorReport = "(qemu: uncaught target signal [0-9]+ .*\n)?";
#else
constexpr const char* kEmulatorReport = "";
#endif

TEST(OutOfMemoryDeathTest, ReportGivesTheSizeAndAborts) {
  EXPECT_DEATH(report_out_of_memory(12345),
               std::string("^memory allocation of 12345 bytes failed\n") + kEmulatorReport + "$");
}

TEST(OutOfMemoryDeathTest, EveryFormOfNewReportsTheRequestedSize) {
  const std::string expected =
      "memory allocation of " + std::to_string(impossible_size()) + " bytes failed\n";
  EXPECT_DEATH(::operator delete(::operator new(impossible_size())), expected);
  EXPECT_DEATH(::operator delete(::operator new(impossible_size(), std::nothrow)), expected);
  EXPECT_DEATH(::operator delete (::operator new (impossible_size(), std::align_val_t{64}),
                                  std::align_val_t{64}),
               expected);
  EXPECT_DEATH(std::vector<char>{}.resize(impossible_size()), expected);
}

TEST(Allocation, AlignedAndOrdinaryBlocksWork) {
  for (const std::size_t alignment : {std::size_t{8}, std::size_t{64}, std::size_t{4096}}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      void* block = ::operator new (size, std::align_val_t{alignment});
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
      ::operator delete (block, std::align_val_t{alignment});
    }
  }
  void* empty = ::operator new(0);
  EXPECT_NE(empty, nullptr);
  ::operator delete(empty);
}

}  // namespace
}  // namespace kestrilon::streams
