#include "engine/FortranStop.h"

#include <cstdio>
#include <cstdlib>

#include "driver/TemporaryFiles.h"
#include "engine/EngineMpi.h"

void FortranStop(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "STOP %s\n", text);
  std::fflush(stderr);
  RemoveTemporaryFiles();  // an abort of the job runs no exit handler
  EngineMpiAbort(1);
  std::exit(1);
}
