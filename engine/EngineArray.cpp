/*
 * Keeps the process-wide byte count that arrays raise on creation and lower on release, sizes them
 * with an overflow check, and ends the process when one cannot be made or is misused.
 */
#include "engine/EngineArray.h"

#include <climits>
#include <cstdio>

#include "driver/ModelException.h"
#include "engine/SizingNote.h"

namespace {
long long g_bytesInUse = 0;
}

long long EngineArrayBytesInUse() { return g_bytesInUse; }

void EngineArrayCountBytes(long long delta) { g_bytesInUse += delta; }

void EngineArrayOutOfMemory(const char* name) {
  const std::string sizing = SizingInForce();
  std::fflush(stdout);
  std::fprintf(stderr, "Error: out of memory allocating engine array %s%s%s\n", name,
               sizing.empty() ? "" : ": ", sizing.c_str());
  TarvexErrorExit();
}

void EngineArrayMisuse(const char* name, const char* what) {
  std::fprintf(stderr, "Error: engine array %s %s\n", name, what);
  TarvexErrorExit();
}

long long EngineArrayByteCount(long long d1, long long d2, long long d3,
                               long long elementSize) {
  if (d1 <= 0 || d2 <= 0 || d3 <= 0) return 0;
  long long n = d1;
  for (long long d : {d2, d3, elementSize}) {
    // Tested before multiplying, because signed overflow is undefined; zero extents, which would
    // break the division, have returned already.
    if (n > LLONG_MAX / d) return -1;
    n *= d;
  }
  return n;
}

void CreateBlankTexts(EngineTextArray& a, const char* name, long long n) {
  a.create(name, n);
  // create leaves NUL characters, not blanks, in each field.
  for (long long i = 1; i <= a.size(); ++i) BlankText(a(i));
}
