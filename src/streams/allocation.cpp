// Every allocation of the process, the standard containers' included, goes through these. When
// memory runs out the process reports the requested size and aborts, rather than unwinding with
// an exception that nothing here is written to catch.
//
// They live with the streams because that report is a write straight to the error stream and an
// abort, both of which only this module may make (out_of_memory.h, all they use of it). Replacing
// the global operator new is a matter for the whole program, not one module, so this file is not
// in the streams' library but in an object library of its own (kestrilon_allocation), so that
// whatever links it (the program, the fuzz targets, the tests that run the loop in-process) takes
// these whole: nothing calls them by name, and an archive would leave them out.
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

#include "streams/out_of_memory.h"

namespace {

using kestrilon::streams::report_out_of_memory;

void* allocate(std::size_t size) {
  // malloc(0) may give a null pointer, which must not read as a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) report_out_of_memory(size);
  return block;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
#if defined(_WIN32)
  void* block = _aligned_malloc(size == 0 ? 1 : size, align);
#else
  // aligned_alloc wants a size that is a multiple of the alignment (the sanitizers insist on it).
  if (size > std::numeric_limits<std::size_t>::max() - align) report_out_of_memory(size);
  const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded);
#endif
  if (block == nullptr) report_out_of_memory(size);
  return block;
}

void release(void* block) noexcept {
  std::free(block);
}

void release_aligned(void* block) noexcept {
#if defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}

void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
