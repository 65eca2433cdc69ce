// The automatic standard errors of the Gaussian test model in every process
// of an MPI job: each process writes its table and chosen kind to
// "table_<rank>.txt" (17 significant digits); the test compares them between
// the processes and with a job of one process, and "std_errors.asc" too.
#include <mpi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/StdErrTestSupport.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  ResetEngineState();
  int ierr = 0;
  initializempi(&ierr);
  if (ierr != 0) return 1;
  SetUpGaussianModel();
  global_variables.iflagwhichstderr = 3;
  const int np = global_variables.npackglobal;
  std::vector<double> table((std::size_t)(3 * np * np), 0.0);
  std::vector<double> x = GaussianEstimates();
  int n = np, nx = np;
  stderrhess(&n, x.data(), &nx, table.data());
  const std::string name = "table_" + std::to_string(myid) + ".txt";
  std::FILE* out = std::fopen(name.c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "%d %d %d\n", global_variables.iflagwhichstderr, global_variables.infohess,
               standarderrorvariables.infoscore);
  for (double v : table) std::fprintf(out, "%.17g\n", v);
  std::fclose(out);
  MPI_Finalize();
  return 0;
}
