// Runs readflags in every process of an MPI job and checks that each process
// ends with the same settings and that only the first printed the settings
// block. Exit status 0 when all holds.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/EngineRoutines.h"
#include "engine/EngineSettings.h"
#include "engine/GlobalVariables.h"

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  myid = rank;
  global_variables.numprocs = size;
  global_variables.idengine = 3;

  // Each process's console goes to a file of its own.
  const std::string name = "readflags_mpi_out." + std::to_string(rank);
  std::fflush(stdout);
  if (!std::freopen(name.c_str(), "w", stdout)) MPI_Abort(MPI_COMM_WORLD, 2);
  readflags();
  std::fflush(stdout);

  // The settings every process must agree on.
  int mine[3] = {global_variables.ndigitblup, global_variables.norderagq,
                 global_variables.iflagfocehess};
  int low[3], high[3];
  MPI_Allreduce(mine, low, 3, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(mine, high, 3, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Barrier(MPI_COMM_WORLD);

  int failed = 0;
  for (int k = 0; k < 3; ++k) failed |= low[k] != high[k];
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  const bool printed = text.str().find("READFLAGS") != std::string::npos;
  failed |= rank == 0 ? !printed : printed;
  std::remove(name.c_str());
  if (failed) std::fprintf(stderr, "process %d: readflags check failed\n", rank);
  MPI_Finalize();
  return failed;
}
