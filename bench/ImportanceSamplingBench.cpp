// The importance-sampling integration of every subject of a data set
// (fgintegrate, 300 samples per subject as the engine's default) against the
// subject objective it evaluates at each sample: for each envelope kind the
// time per sample of the integration, the time of one objective evaluation
// at the same samples (the fastest of seven alternating passes of each), the
// overhead of the integration in per cent, the integration's own work per
// sample measured alone (with an objective that costs nearly nothing, so
// that the figure does not drown in the timing noise of the model runs) and
// its share of an objective evaluation, and the heap allocations of the
// timed integrations (after a first pass has sized the work arrays). The envelope of each subject is centred at its
// conditional mode with half omega's factor. Usage:
//   is_bench_<model> cols.txt data.csv [theta... / omega...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/BenchDataSet.h"
#include "bench/EngineRunSetup.h"
#include "driver/Random.h"
#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/ImportanceSampling.h"

namespace {

GlobalVariables& g = global_variables;
using Clock = std::chrono::steady_clock;

void Envelope(int s) {
  for (int i = 1; i <= g.leneta; ++i) g.xmusub(i) = g.etatable(i, s);
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = 1; i <= g.leneta; ++i) g.omegacholsub(i, j) = 0.5 * g.omegalchol(i, j);
}

// An objective that costs nearly nothing: the integration's own work alone.
void NoObjective(int*, double* eta, double* f) { *f = 0.5 * eta[0] * eta[0]; }

// Seconds of one pass of the integration over the subjects, with the model's
// objective (fgintegrate) or with none; the samples of every subject are
// kept for the objective's own pass.
double IntegrationPass(int N, std::vector<double>& samples, std::vector<double>& weights,
                       double* total, bool model = true) {
  *total = 0;
  const auto t0 = Clock::now();
  for (int s = 1; s <= g.nsub; ++s) {
    Envelope(s);
    int isub = s, n = N;
    double ll = 0;
    double* out = &samples[(std::size_t)(s - 1) * N * g.leneta];
    if (model)
      fgintegrate(&isub, &n, out, weights.data(), &ll);
    else
      ImportanceIntegrate(NoObjective, &isub, &n, out, weights.data(), &ll);
    *total += ll;
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds of the subject objective at every kept sample, as the integration
// evaluates it (random effects and thetas through the bridge, fcnxeta).
double ObjectivePass(int N, std::vector<double>& samples) {
  const auto t0 = Clock::now();
  int n = g.leneta;
  for (int s = 1; s <= g.nsub; ++s) {
    int s0 = s - 1;
    setisub_(&s0);
    g.izub = s;
    for (int k = 0; k < N; ++k) {
      double* eta = &samples[((std::size_t)(s - 1) * N + k) * g.leneta];
      double f = 0;
      seteta_(eta);
      settheta_(g.theta.data());
      fcnxeta(&n, eta, &f);
    }
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The two passes alternate, seven times each; the fastest of each is
// compared, which keeps other work on the machine out of the figure.
void Kind(const char* name, int impsampdof) {
  const int N = 300, rounds = 7;
  g.impsampdof = impsampdof;
  g.iflagmcpem = 0;
  // The engine restarts the uniform generator (seed -1) and the Sobol
  // sequence at its start.
  int seed = -1;
  dran3(seed);
  enginesetup::StartSobol(g.leneta);
  std::vector<double> samples((std::size_t)g.nsub * N * g.leneta), weights((std::size_t)N);
  double ll = 0;
  IntegrationPass(N, samples, weights, &ll);  // sizes the work arrays
  double integration = 1e300, objective = 1e300, own = 1e300, scratch = 0;
  allocations = 0;
  long long integrationAllocations = 0;
  for (int r = 0; r < rounds; ++r) {
    counting = true;
    integration = std::min(integration, IntegrationPass(N, samples, weights, &ll));
    counting = false;
    integrationAllocations = allocations;
    objective = std::min(objective, ObjectivePass(N, samples));
  }
  std::vector<double> other(samples.size());
  for (int r = 0; r < rounds; ++r)
    own = std::min(own, IntegrationPass(N, other, weights, &scratch, false));
  const double evaluations = (double)g.nsub * N;
  const double perSample = integration / evaluations, perObjective = objective / evaluations;
  const double perOwn = own / evaluations;
  std::printf("%-24s LL %12.4f  %7.2f us per sample  %7.2f us per objective  overhead %6.2f %%  "
              "own work %6.3f us (%5.2f %%)  allocations %lld\n",
              name, ll, perSample * 1e6, perObjective * 1e6, 100 * (perSample / perObjective - 1),
              perOwn * 1e6, 100 * perOwn / perObjective, integrationAllocations);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int level = benchdata::Start(argc, argv, 1);
  if (level < 0) return 1;
  g.idengine = 1;
  updatedecomp();
  g.numprocs = 1;
  g.ndigitblup = 13;
  g.tolmodlinz = 0.0020000000949949026;
  g.lensigma = allowgaussianfit_() == 1 ? 1 : 0;
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  g.accratio = 0.5;
  g.xmusub.create("xmusub", g.hessiandimension);
  g.xmusubnew.create("xmusubnew", g.hessiandimension);
  std::printf("%d subjects, %d observations, %d random effects, ODE level %d, 300 samples\n",
              g.nsub, g.nobstotal, g.leneta, level);
  // Each subject's conditional mode centres its envelope.
  int mode = 1;
  double f = 0;
  g.iflagfocehess = 1;
  g.norderagq = 1;
  estblups(&mode, &f);
  const struct {
    const char* name;
    int kind;
  } kinds[] = {{"normal (0)", 0},          {"two normals (-2)", -2}, {"three normals (-3)", -3},
               {"double exponential (1)", 1}, {"population (2)", 2},    {"t, 5 dof (5)", 5}};
  for (const auto& k : kinds) Kind(k.name, k.kind);
  return 0;
}
