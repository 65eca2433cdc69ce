// One pass of the per-subject random-effect estimation (estblups) over a
// data set at the model's initial estimates (or the thetas and omega
// diagonal given on the command line): the time of a pass, the runs of the
// subject model per second, and the heap allocations made during the timed
// passes (after a first pass has sized every work array), in total and per
// model run; cold (every subject's random effects from 0) and warm (a trial
// point's pass), the warm ones at the default tolerance of the eta searches
// beside that of the Laplacian engine's objective. Usage: eta_bench_<model>
// cols.txt data.csv [theta... / omega...].
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/BenchDataSet.h"
#include "bench/EngineRunSetup.h"
#include "engine/EngineServices.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalWork.h"

namespace {

GlobalVariables& g = global_variables;

// How a pass runs: the Hessian (1 first-order, 0 differences), whether the
// eta searches work to the precision of the Laplacian engine's objective
// (the run's method 5: the gradient tolerance of its minimiser's digits), and
// whether it starts cold (every subject's random effects at 0) or warm (at
// the modes the estimates gave, the first theta moved by a thousandth of its
// size, as the minimiser's difference and line-search points start).
struct PassKind {
  const char* name;
  int focehess;
  bool precise;
  bool warm;
};

void StartEtas(const PassKind& k, const std::vector<double>& modes) {
  for (long long i = 1; i <= g.etatable.size(); ++i)
    g.etatable(i) = k.warm ? modes[(std::size_t)i - 1] : 0.0;
}

void Pass(const PassKind& k) {
  g.idengine = 5;
  g.imethod = k.precise ? 5 : 0;
  g.ndigitlagl = 7;
  updatedecomp();
  g.numprocs = 1;
  g.ndigitblup = 13;
  g.tolmodlinz = 0.0020000000949949026;
  g.lensigma = allowgaussianfit_() == 1 ? 1 : 0;
  g.iflagfocehess = k.focehess;
  g.norderagq = 1;
  int mode = 1;
  double f = 0;
  const double theta1 = g.theta(1);
  for (long long i = 1; i <= g.etatable.size(); ++i) g.etatable(i) = 0.0;
  estblups(&mode, &f);  // sizes the work arrays and finds the modes
  const std::vector<double> modes(g.etatable.data(), g.etatable.data() + g.etatable.size());
  if (k.warm) g.theta(1) = theta1 + 1e-3 * std::fmax(std::fabs(theta1), 1.0);
  const int passes = 5;
  const long long runs0 = conditionalmodelruns;
  allocations = 0;
  counting = true;
  const auto t0 = std::chrono::steady_clock::now();
  for (int p = 0; p < passes; ++p) {
    StartEtas(k, modes);
    estblups(&mode, &f);
  }
  const auto t1 = std::chrono::steady_clock::now();
  counting = false;
  g.theta(1) = theta1;
  const double seconds = std::chrono::duration<double>(t1 - t0).count() / passes;
  const double runs = double(conditionalmodelruns - runs0) / passes;
  std::printf("%-44s -LL %.8f  %8.3f ms per pass  %9.0f model runs per pass  %10.0f runs/s  "
              "allocations %lld (%.4f per run)\n",
              k.name, f, seconds * 1e3, runs, runs / seconds, allocations,
              allocations / (runs * passes));
}

// Allocations of single calls on the evaluation path (subject 1 at eta 0).
void PerCall() {
  std::vector<double> eta(g.leneta > 0 ? g.leneta : 1, 0.0), x(g.nobsmax + 1), y(g.nobsmax + 1),
      v(g.nobsmax + 1);
  int n = g.leneta, nobs = 0;
  g.izub = 1;
  double f = 0;
  struct Probe {
    const char* name;
    void (*call)(int*, double*, double*);
  };
  auto measure = [&](const char* name, auto&& call) {
    call();
    allocations = 0;
    counting = true;
    for (int i = 0; i < 100; ++i) call();
    counting = false;
    std::printf("%-28s %.2f allocations per call\n", name, allocations / 100.0);
  };
  measure("fcnxeta", [&] { fcnxeta(&n, eta.data(), &f); });
  measure("model objective (fcneta_)", [&] { fcneta_(&n, eta.data(), &f); });
  measure("prediction run (getpred_)",
          [&] { ConditionalPredict(x.data(), y.data(), v.data(), &nobs); });
}

}  // namespace

int main(int argc, char** argv) {
  if (benchdata::StartAndDescribe(argc, argv, 5) < 0) return 1;
  g.idengine = 5;
  updatedecomp();
  g.sigmasq = g.theta(g.ntheta) * g.theta(g.ntheta);
  g.sigmalchol = std::sqrt(g.sigmasq);
  PerCall();
  const PassKind kinds[] = {
      {"FOCE Hessian (variant A)", 1, false, false},
      {"Laplace (difference Hessian)", 0, false, false},
      // A trial point's pass at the default tolerance of the eta searches,
      // then, for the Laplace approximation, at that of the Laplacian
      // objective (FOCE-ELS keeps the default).
      {"FOCE Hessian, warm", 1, false, true},
      {"Laplace, warm", 0, false, true},
      {"Laplace, warm, objective's precision", 0, true, true},
  };
  for (const PassKind& k : kinds) Pass(k);
  return 0;
}
