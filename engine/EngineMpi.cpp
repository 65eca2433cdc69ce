#include "engine/EngineMpi.h"

#include <mpi.h>

#include <cstdlib>
#include <cstring>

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
  // other MPI libraries ignore the variables.
  setenv("OMPI_MCA_mpi_yield_when_idle", "1", 0);
  // Open MPI's launcher tells each process the size of the job and how many
  // of its processes run on this machine. When they all do, they exchange
  // through shared memory, and the point-to-point layer that does that
  // itself (ob1) starts in a fraction of the time of the default one, which
  // first brings up a network library: 0.2 s of every job's start-up on a
  // small machine. Jobs across machines, other launchers and a layer named
  // in the environment keep their choice.
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  const char* local = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  if (size != nullptr && local != nullptr && std::strcmp(size, local) == 0) {
    setenv("OMPI_MCA_pml", "ob1", 0);
  }
}
