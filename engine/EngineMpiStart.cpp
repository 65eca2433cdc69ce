// MPI start-up and the collective stop check, alone or riding on a sum.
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
  if (!initialised && StartedByLauncher()) {
    EngineMpiPrepare();
    *ierr = MPI_Init(nullptr, nullptr);
  }
  int rank = 0, size = 1;
  if (EngineMpiActive()) {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
  }
  myid = rank;
  global_variables.numprocs = size;
}

void checkforstopsum(int* localstop, double* v, int* n) {
  const int count = *n > 0 ? *n : 0;
  int any = *localstop != 0;
  if (EngineMpiActive()) {
    // The values and, in one more slot, this process's stop request (0 or 1):
    // the sum of that slot counts the processes that ask to stop, exactly.
    static std::vector<double> buffer;
    if (buffer.size() < static_cast<std::size_t>(count) + 1) buffer.resize(count + 1);
    for (int i = 0; i < count; ++i) buffer[i] = v[i];
    buffer[count] = any ? 1.0 : 0.0;
    MPI_Allreduce(MPI_IN_PLACE, buffer.data(), count + 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    for (int i = 0; i < count; ++i) v[i] = buffer[i];
    any = buffer[count] > 0.5;
  }
  if (any) saveearlyvars.globalstop = 1;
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
