// The first process of a job, known before or without MPI.
#include "driver/TarvexOptimizationProcess.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "engine/EngineMpi.h"

namespace {

// The launcher's rank variables (Open MPI, PMIx and the PMI of other
// launchers); -1 when none is set.
int LauncherRank() {
  static const char* const kNames[] = {"OMPI_COMM_WORLD_RANK", "PMIX_RANK",
                                       "PMI_RANK"};
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    if (value && *value) return std::atoi(value);
  }
  return -1;
}

}  // namespace

bool IsFirstProcess() {
  if (EngineMpiActive()) return EngineMpiRank() == 0;
  return LauncherRank() <= 0;
}

void AwaitEndOfFirstProcess() {
  std::fflush(stdout);
  std::fflush(stderr);
  // Ten seconds in steps of a tenth.
  for (int step = 0; step < 100; ++step) {
    const struct timespec tenth = {0, 100000000};
    nanosleep(&tenth, nullptr);
  }
}
