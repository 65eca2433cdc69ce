/*
 * Ends the run, naming the unavailable service.
 */
#include "driver/Placeholder.h"

#include <cstdio>
#include <cstdlib>

void PlaceholderReached(const char* what) {
  // Buffered output goes out before the error text.
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s is not available in this build.\n", what);
  std::fflush(stderr);
  std::exit(1);
}
