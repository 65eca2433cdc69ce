#include "engine/FortranStop.h"

#include <cstdio>
#include <cstdlib>

#include "engine/EngineMpi.h"

void FortranStop(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "STOP %s\n", text);
  std::fflush(stderr);
  EngineMpiAbort(1);
  std::exit(1);
}
