#include "engine/EngineMpi.h"

#include <mpi.h>

bool EngineMpiActive() {
  int initialised = 0, finalised = 0;
  MPI_Initialized(&initialised);
  if (!initialised) return false;
  MPI_Finalized(&finalised);
  return !finalised;
}

void EngineBarrier() {
  if (EngineMpiActive()) MPI_Barrier(MPI_COMM_WORLD);
}
