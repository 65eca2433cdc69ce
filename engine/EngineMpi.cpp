#include "engine/EngineMpi.h"

#include <mpi.h>

#include <cstdlib>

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

void EngineMpiPrepare() {
  // Open MPI reads its settings from OMPI_MCA_ variables when MPI starts;
  // other MPI libraries ignore the variable.
  setenv("OMPI_MCA_mpi_yield_when_idle", "1", 0);
}
