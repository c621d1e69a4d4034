// Makes the N-th allocation of the program's own code fail, N taken from the environment variable
// KESTRILON_FAIL_ALLOCATION (no failure when it is unset or 0). The program is linked with --wrap
// for malloc, realloc and aligned_alloc, so that their calls from the program's objects (the
// replaced operator new and the line buffer among them) arrive here; the C and C++ runtimes keep
// the real functions. Only that one call fails, as when memory runs out for one large block.
#include <cstddef>
#include <cstdlib>

// The linker gives these names; they are reserved for it.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
void* __wrap_malloc(std::size_t size);
void* __wrap_realloc(void* block, std::size_t size);
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size);
}

namespace {

// Allocates nothing: it runs inside the allocation functions.
bool this_call_fails() {
  static const unsigned long long failing = [] {
    const char* text = std::getenv("KESTRILON_FAIL_ALLOCATION");
    return text == nullptr ? 0ULL : std::strtoull(text, nullptr, 10);
  }();
  static unsigned long long calls = 0;
  return ++calls == failing;
}

}  // namespace

void* __wrap_malloc(std::size_t size) {
  return this_call_fails() ? nullptr : __real_malloc(size);
}

void* __wrap_realloc(void* block, std::size_t size) {
  return this_call_fails() ? nullptr : __real_realloc(block, size);
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
  return this_call_fails() ? nullptr : __real_aligned_alloc(alignment, size);
}
// NOLINTEND(bugprone-reserved-identifier)
