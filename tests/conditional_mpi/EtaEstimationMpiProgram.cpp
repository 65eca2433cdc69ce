// The random-effect estimation of theoph at nlme's estimates in an MPI job:
// writes the totals of the Laplace, 7-point quadrature and first-order
// conditional passes, the combined eta table and the eta standard errors as
// exact (hexadecimal) values on lines beginning "RESULT", from the first
// process. Run with one and with three processes, the lines must agree.
#include <mpi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "tests/conditional_mpi/TheophMpiSetup.h"

namespace {

GlobalVariables& g = global_variables;

// nlme's maximum-likelihood estimates (reference.txt).
void Prepare(int focehess, int norder, int invh) {
  theophmpi::NlmeEstimates(5);
  g.iflagfocehess = focehess;
  g.norderagq = norder;
  g.iflaginvhblup = invh;
}

void Result(const char* what, double v) {
  if (myid == 0) std::printf("RESULT %s %a\n", what, v);
}

}  // namespace

int main() {
  theophmpi::Start();
  int mode = 1;
  double f = 0;
  struct Pass {
    const char* name;
    int focehess, norder;
  };
  const Pass passes[] = {{"laplace", 0, 1}, {"agq7", 0, 7}, {"foce", 1, 1}};
  for (const Pass& p : passes) {
    for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
    Prepare(p.focehess, p.norder, 0);
    estblups(&mode, &f);
    Result(p.name, f);
  }
  // The complete eta table everywhere, whatever the other processes held in
  // the columns they do not own, and the standard errors of the etas at the
  // modes.
  for (int s = 1; s <= g.nsub; ++s)
    if (s % g.numprocs != myid)
      for (int k = 1; k <= g.leneta; ++k) g.etatable(k, s) = 1000.0 + myid;
  globalblups2();
  Prepare(0, 1, 1);
  estblups(&mode, &f);
  Result("invhessian_pass", f);
  const int n = static_cast<int>(g.etatable.size());
  std::vector<double> all(static_cast<std::size_t>(n) * g.numprocs), sds(all.size());
  MPI_Gather(g.etatable.data(), n, MPI_DOUBLE, all.data(), n, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  MPI_Gather(g.etasdtable.data(), n, MPI_DOUBLE, sds.data(), n, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (myid == 0) {
    bool complete = true;
    for (int r = 1; r < g.numprocs; ++r)
      for (int k = 0; k < n; ++k)
        complete = complete && all[k] == all[static_cast<std::size_t>(r) * n + k] &&
                   sds[k] == sds[static_cast<std::size_t>(r) * n + k];
    std::printf("RESULT tables %s on every process\n", complete ? "complete" : "differ");
    for (int k = 0; k < n; ++k) std::printf("RESULT eta %d %a sd %a\n", k + 1, all[k], sds[k]);
  }
  std::fflush(stdout);
  MPI_Finalize();
  return 0;
}
