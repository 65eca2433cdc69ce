#pragma once
// Counts the heap allocations of a benchmark while `counting` is on: the
// program's operator new and delete, for one executable (include this header
// in one source file of it only).
#include <cstdlib>
#include <new>

// The replacements below allocate with malloc and free with free, a matched
// pair; the compiler, seeing free where it assumes the library's operator
// new, warns where containers inline them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

static bool counting = false;
static long long allocations = 0;
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
