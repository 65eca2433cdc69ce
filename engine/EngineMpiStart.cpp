// MPI start-up and the collective stop check.
#include <mpi.h>

#include <cstdlib>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

// True when a launcher (Open MPI's mpirun, a PMIx or PMI launcher) started
// this process. A process started on its own is a job of one: it runs
// without MPI, where every collective is a no-op, and spares the start-up
// of a singleton MPI job (most of a small fit's wall time).
bool StartedByLauncher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "OMPI_COMM_WORLD_RANK", "PMIX_RANK",
                           "PMI_RANK", "PMI_SIZE"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

void initializempi(int* ierr) {
  *ierr = MPI_SUCCESS;
  int initialised = 0;
  MPI_Initialized(&initialised);
  if (!initialised && StartedByLauncher()) *ierr = MPI_Init(nullptr, nullptr);
  int rank = 0, size = 1;
  if (EngineMpiActive()) {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
  }
  myid = rank;
  global_variables.numprocs = size;
}

void checkforstop(int* localstop) {
  // Any process's request stops every process; the flag is never cleared
  // here.
  int any = *localstop != 0;
  if (EngineMpiActive()) {
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    std::vector<int> all((std::size_t)size, 0);
    int mine = *localstop != 0;
    MPI_Allgather(&mine, 1, MPI_INT, all.data(), 1, MPI_INT, MPI_COMM_WORLD);
    any = 0;
    for (int v : all) any |= v;
  }
  if (any) saveearlyvars.globalstop = 1;
}
