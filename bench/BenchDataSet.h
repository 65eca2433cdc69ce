#pragma once
// Set-up shared by the benchmarks of the per-subject engine routines: a heap
// allocation counter, and a data set loaded in a scratch directory (see
// EngineRunSetup.h). Include it in one source file of a benchmark: it
// replaces the global operator new of the executable.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/EngineRunSetup.h"

// Heap allocations while counting is on.
static bool counting = false;
static long long allocations = 0;
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace benchdata {

inline std::string Absolute(const char* path) {
  char buf[4096];
  return realpath(path, buf) ? std::string(buf) : std::string(path);
}

// The data set loaded in a scratch directory, which becomes the current one.
inline void Load(const char* colsPath, const char* dataPath, int method) {
  const std::string cols = Absolute(colsPath), data = Absolute(dataPath);
  char dir[] = "/tmp/engine_bench_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::perror("scratch directory");
  enginesetup::Load(cols, data, method);
}

}  // namespace benchdata
