// The first process of a job, known before or without MPI.
#include "driver/TarvexOptimizationProcess.h"

#include <mpi.h>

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
  if (EngineMpiActive()) {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank == 0;
  }
  return LauncherRank() <= 0;
}
