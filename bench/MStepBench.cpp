// The M-step and standard-error routines of the sampling engines on the
// reference model orthodont at nlme's estimates: the time per resampled
// random effect of the objective over the draws (fcnefmpi), per sample of
// the score vectors (scoretheta), per subject of the regression (lrtheta) and
// of the curvature factor (qncurv), and the heap allocations of the timed
// calls (after a first call has sized every work array), which must be 0.
// Usage: mstep_bench_orthodont (run from any directory).
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/BenchDataSet.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/MStepRoutines.h"
#include "tests/models/ModelData.h"

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

void Prepare(int nchain) {
  auto ref = refmodel::ReadReferenceFile(std::string(TARVEX_MODEL_DIR) + "/reference.txt");
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = ref["theta"][i - 1];
  for (int k = 1; k <= 4; ++k) g.omega(k) = ref["omega"][k - 1];
  g.idengine = 1;
  updatedecomp();
  g.numprocs = 1;
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  g.nchain = nchain;
  z.samplesir.create("samplesir", g.leneta, static_cast<long long>(nchain) * g.nsub);
  z.scoremat.create("scoremat", g.ntheta, g.ntheta);
  z.choleskyfactor.create("choleskyfactor", g.leneta, g.leneta, g.nsub);
  for (long long c = 1; c <= static_cast<long long>(nchain) * g.nsub; ++c) {
    z.samplesir(1, c) = 0.5 * std::sin(0.37 * c);
    z.samplesir(2, c) = 0.05 * std::cos(0.11 * c);
  }
}

// Runs the call once (sizing its work), then `repeat` times timed; prints
// the time per unit of work and the allocations of the timed calls.
template <class Call>
void Measure(const char* name, const char* unit, double units, int repeat, Call call) {
  call();
  allocations = 0;
  counting = true;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; ++r) call();
  const auto t1 = std::chrono::steady_clock::now();
  counting = false;
  const double seconds = std::chrono::duration<double>(t1 - t0).count() / repeat;
  std::printf("%-12s %9.3f us per %-17s allocations %lld\n", name, seconds / units * 1e6, unit,
              allocations);
}

}  // namespace

int main() {
  const std::string model = TARVEX_MODEL_DIR;
  benchdata::Load((model + "/cols.txt").c_str(), (model + "/data.csv").c_str(), 5);
  const int nchain = 20, nsamp = 60;
  Prepare(nchain);
  std::printf("%d subjects, %d observations, %d thetas, %d resampled random effects each\n",
              g.nsub, g.nobstotal, g.ntheta, nchain);

  int n = g.ntheta;
  std::vector<double> x(g.theta.data(), g.theta.data() + g.ntheta);
  double f = 0;
  Measure("fcnefmpi", "draw", double(nchain) * g.nsub, 20,
          [&] { fcnefmpi(&n, x.data(), &f); });

  std::vector<double> samples(2 * nsamp), wt(nsamp, 1.0 / nsamp);
  for (int i = 0; i < nsamp; ++i) {
    samples[2 * i] = 0.4 * std::sin(0.3 * i);
    samples[2 * i + 1] = 0.04 * std::cos(0.7 * i);
  }
  int isub = 1, ns = nsamp;
  Measure("scoretheta", "sample", nsamp, 20,
          [&] { scoretheta(&isub, &ns, samples.data(), wt.data()); });

  // The regression's record is written by the first process only: the bench
  // runs it as another rank to keep its output to the figures.
  std::vector<double> means(2 * g.nsub, 0.1), atb(g.ntheta, 0.0);
  int nparam = g.ntheta + g.leneta, maxiter = 0, nbase = 2, nextra = 0, ncol = 3;
  int islog[3] = {0, 0, 0}, map[2] = {1, 2};
  myid = 1;
  Measure("lrtheta", "subject", g.nsub, 200, [&] {
    lrtheta(&nparam, atb.data(), means.data(), &maxiter, islog, &nbase, &nextra, &ncol, map);
  });
  myid = 0;

  g.cholsub(1, 1) = 1.5;
  g.cholsub(2, 1) = 0.2;
  g.cholsub(3, 1) = 0.8;
  int info = 0;
  Measure("qncurv", "subject", 1, 10000, [&] { qncurv(&isub, &info); });
  return 0;
}
