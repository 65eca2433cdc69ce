/*
 * Asks the kernel through madvise to back buffers with large pages; where MADV_HUGEPAGE is
 * undefined, both functions do nothing.
 */
#include "data/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseLargePages(const void* p, size_t n) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t kLarge = std::uintptr_t(1) << 21;  // 2 MiB
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
  // The start rounds up and the end down: a buffer from 1 to 5 MiB gives 2 to 4 MiB.
  const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t last = (begin + n) & ~(kLarge - 1);
  // No whole large page fits; past here, last below first would wrap the unsigned length.
  if (last <= first) return;
  // A refusal (no large pages here) leaves the buffer as it was.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void AdviseLargePagesForMapping(void* p, size_t n) {
#ifdef MADV_HUGEPAGE
  (void)madvise(p, n, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}
