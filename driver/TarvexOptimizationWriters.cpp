// Bookkeeping of the result writers that this build does not have.
#include "driver/TarvexOptimizationWriters.h"

#include <cstdio>

namespace {
bool incomplete = false;
}

void ResultWriterUnavailable(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s is not available in this build.\n", what);
  std::fflush(stderr);
  incomplete = true;
}

bool ResultWritersIncomplete() { return incomplete; }

void ResetResultWriterStatus() { incomplete = false; }
