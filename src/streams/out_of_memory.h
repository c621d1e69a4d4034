// What the process does when memory runs out; the global allocation functions (allocation.cpp)
// call it.
#pragma once

#include <cstddef>

namespace kestrilon::streams {

/// Writes "memory allocation of <size> bytes failed" and a line feed straight to standard error,
/// ignoring any failure, then aborts at once: no exit handler runs and nothing buffered is written.
/// Allocates nothing.
[[noreturn]] void report_out_of_memory(std::size_t size);

}  // namespace kestrilon::streams
