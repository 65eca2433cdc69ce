// The final residual pass (WRES, CWRES, IWRES and the epsilon shrinkage) over
// a data set at the model's initial estimates (or the thetas and omega
// diagonal given on the command line), with every subject's random effects
// at its mode and then at zero (a fit stopped in its start-up; method 4
// stopped): the processor seconds of the pass and the subject-model runs
// it makes per subject and a hash of the residuals' bits, for the first-order engine (forward differences) and
// for the conditional ones (central differences). Usage:
// final_residuals_bench_<model> cols.txt data.csv [theta... / omega...].
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/BenchDataSet.h"
#include "bench/EngineRunSetup.h"
#include "engine/EngineServices.h"
#include "engine/FinalReport.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalWork.h"

namespace {

GlobalVariables& g = global_variables;

void Pass(int engine, const std::vector<double>& modes, bool atZero) {
  g.idengine = engine;
  for (long long i = 1; i <= g.etatable.size(); ++i)
    g.etatable(i) = atZero ? 0.0 : modes[(std::size_t)i - 1];
  const long long runs0 = conditionalmodelruns;
  const std::clock_t c0 = std::clock();
  FinalResiduals();
  const double seconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
  // A hash of the bits of every WRES, CWRES and IWRES: equal hashes, the
  // same residuals bit for bit.
  unsigned long long hash = 1469598103934665603ull;
  for (int k = 1; k <= g.nobstotal; ++k)
    for (double v : {g.wresall(k), g.cwresall(k), g.wiresall(k)}) {
      unsigned long long bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      hash = (hash ^ bits) * 1099511628211ull;
    }
  std::printf("engine %d%s: %7.3f processor s, %6.2f model runs per subject, residuals' hash %016llx\n",
              engine, atZero ? " (random effects at zero)" : "", seconds, double(conditionalmodelruns - runs0) / g.nsub, hash);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (benchdata::StartAndDescribe(argc, argv, 5) < 0) return 1;
  g.idengine = 5;
  g.imethod = 0;
  updatedecomp();
  g.numprocs = 1;
  g.ndigitblup = 13;
  g.tolmodlinz = 0.0020000000949949026;
  g.lensigma = allowgaussianfit_() == 1 ? 1 : 0;
  g.iflagfocehess = 1;
  g.norderagq = 1;
  g.nrep_pcwres = 0;
  g.sigmasq = g.theta(g.ntheta) * g.theta(g.ntheta);
  g.sigmalchol = std::sqrt(g.sigmasq);
  int mode = 1;
  double f = 0;
  for (long long i = 1; i <= g.etatable.size(); ++i) g.etatable(i) = 0.0;
  estblups(&mode, &f);
  const std::vector<double> modes(g.etatable.data(), g.etatable.data() + g.etatable.size());
  for (int engine : {4, 3}) Pass(engine, modes, false);
  for (int engine : {4, 3}) Pass(engine, modes, true);
  return 0;
}
