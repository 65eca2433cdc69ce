// A stop request inside the fixed-effect sub-problem minimiser of estflattheta
// (the naive pooled engine's step, over theoph) in an MPI job: every process
// works in a directory of its own and only the first one creates
// "stop.txt", so only its watcher sees the request; the others learn of it
// through the collective stop check of the objective. Every process must
// leave the minimiser at the same evaluation and reach the closing barrier
// (a process that went on into the next collective call alone would hang
// the job, which the test's timeout turns into a failure). Prints
// "RESULT ..." lines from the first process.
#include <mpi.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/EngineRunSetup.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "tests/models/ModelData.h"

namespace {

GlobalVariables& g = global_variables;

// The naive pooled engine's state at the model's initial thetas: omega the
// identity, every random effect 0, no bounds.
void Start() {
  enginesetup::Initial(0, nullptr);
  for (int i = 1; i <= g.ntheta; ++i) {
    g.thetalo(i) = -1e100;
    g.thetahi(i) = 1e100;
    g.typxtheta(i) = 1;
  }
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = 1; i <= g.leneta; ++i) g.omega(i, j) = g.omegalchol(i, j) = i == j ? 1 : 0;
  g.idengine = 6;
  g.ndigitblup = 13;
  g.lensigma = 0;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  int nt = g.ntheta;
  std::vector<double> scratch(nt + 1);
  boundmap(&nt, g.theta.data(), scratch.data());
}

bool Agree(double v) {
  double lo = 0, hi = 0;
  MPI_Allreduce(&v, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(&v, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return lo == hi;
}

}  // namespace

int main() {
  int ierr = 0;
  initializempi(&ierr);
  refmodel::ReadModelDataInProcessDirectory(TARVEX_MODEL_DIR, 6);
  std::remove("stop.txt");
  stopon_();
  saveearlyvars.globalstop = 0;
  const std::time_t begin = std::time(nullptr);
  int call = 0;
  double fpls = 0;
  // Whole minimisations from the start, over and over, until the request
  // arrives; nearly all of their time is spent inside umdriverb.
  while (saveearlyvars.globalstop == 0 && std::time(nullptr) - begin < 40) {
    Start();
    ++call;
    estflattheta(&fpls);
    if (call == 1 && myid == 0)
      if (std::FILE* f = std::fopen("stop.txt", "w")) std::fclose(f);
  }
  const int stopped = saveearlyvars.globalstop;
  stopoff_();
  MPI_Barrier(MPI_COMM_WORLD);
  // The point the stopped minimiser had reached is handed back alike too.
  const bool agree = Agree(call) && Agree(stopped) && Agree(g.theta(1)) && Agree(g.theta(2)) &&
                     Agree(g.theta(3)) && Agree(g.theta(4)) &&
                     Agree(StoppedFlatThetaPoint() ? 1 : 0) && Agree(g.xpls(1)) &&
                     Agree(g.xpls(2)) && Agree(g.xpls(3)) && Agree(g.xpls(4));
  if (myid == 0) {
    std::printf("RESULT stopped %s\n", stopped != 0 && call > 1 ? "after the first call" : "never");
    std::printf("RESULT processes %s\n", agree ? "agree" : "differ");
    std::remove("stop.txt");
  }
  std::fflush(stdout);
  MPI_Finalize();
  return 0;
}
