#include "engine/FortranStop.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include "driver/ResultFile.h"
#include "engine/EngineMpi.h"

void FortranStop(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "STOP %s\n", text);
  std::fflush(stderr);
  DiscardStagedResultFiles();  // MPI_Abort runs no exit handler
  if (EngineMpiActive()) MPI_Abort(MPI_COMM_WORLD, 1);
  std::exit(1);
}
