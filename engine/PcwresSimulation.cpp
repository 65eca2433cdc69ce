// PCWRES: each subject's observations simulated R times from the population
// model at the final estimates; the observation, decorrelated by the factor of
// the simulated covariance, is ranked among the decorrelated replicates and
// mapped to a normal quantile. Every process runs it inside the final
// residual pass and simulates its own subjects; the draws come from one
// stream in subject order, and a process passes over the draws of the
// subjects of the others, so each subject is simulated from the same draws
// whatever the number of processes. The first process alone writes.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/Random.h"
#include "engine/DistributionFunctions.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSettings.h"
#include "engine/FinalReport.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/LapackMore.h"
#include "engine/SortPercentile.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalWork.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
constexpr int kMaxReplicates = 1001;
constexpr double kTwoPi = 6.283185307179586;

// The predictions of subject i at g.eta; none (0) when its model cannot be
// evaluated there: a replicate drawn where the model fails is rejected, its
// values not numbers, and the subject's PCWRES then missing.
int Predict(int i) {
  ConditionalWork& w = conditionalwork;
  int isub = i - 1, n = 0;
  setisub_(&isub);
  if (g.leneta > 0) seteta_(g.eta.data());
  ++conditionalmodelruns;
  const bool ran = TrialModelRun(i, [&] {
    getpred_(w.x.data(), w.lastDose.data(), w.whichDose.data(), w.whichReset.data(),
             w.ypred.data(), w.yobs.data(), w.varfun.data(), w.whichObs.data(), &n);
  });
  return ran ? n : 0;
}

// The draws one subject of n observations takes: per replicate, two for each
// random effect (dran3_multinorm) and two for each observation.
void PassOver(int& idum, int R, int n) {
  const long long draws = (long long)R * 2 * ((g.leneta > 0 ? g.leneta : 0) + n);
  for (long long k = 0; k < draws; ++k) (void)dran3(idum);
}

// The log lines of the subjects whose simulated covariance failed, in
// subject order (first process), from the flags of every process.
void ReportFailedSubjects(std::vector<double>& failed) {
  int ns = g.nsub;
  globalvec(failed.data(), &ns);
  if (myid != 0) return;
  for (int i = 1; i <= ns; ++i) {
    if (failed[(std::size_t)(i - 1)] == 0) continue;
    EngineLog log(false, true);
    log.Record(Record().Text("PCWRES of subject").Int(i).Text(
        " missing: simulated covariance not positive definite"));
  }
}

// The count asked for is cut to the most the engine runs: the log says so
// in its own words, and the standard error stream names where the count
// came from, the engine flag file's record or the option.
void WarnOfReplicatesCut(int requested) {
  {
    EngineLog log(false, true);
    log.Empty();
    log.Record(Record().Text("Warning: number of PCWRES simulations exceeds"));
    log.Record(Record().Text("maximum limit of 1001- reduced to 1001"));
    log.Empty();
  }
  const FlagFileSetting* fromFile = flagfilesetting("nrep_pcwres");
  const std::string count = std::to_string(requested);
  const std::string asked =
      fromFile && fromFile->value == requested
          ? "engine flag file '" + fromFile->file + "', line " + std::to_string(fromFile->line) +
                ": record " + std::to_string(fromFile->record) + " (nrep_pcwres) " + count
          : "/xpcwresnrep " + count;
  std::fflush(stdout);
  std::fprintf(stderr,
               "Warning: %s asks for more PCWRES simulations than the %d the engine runs: "
               "PCWRES is simulated %d times.\n",
               asked.c_str(), kMaxReplicates, kMaxReplicates);
  std::fflush(stderr);
}

}  // namespace

void simpcwres() {
  const int requested = g.nrep_pcwres;
  if (requested <= 0) return;
  const int R = requested > kMaxReplicates ? kMaxReplicates : requested;
  if (requested > kMaxReplicates && myid == 0) WarnOfReplicatesCut(requested);
  ConditionalWork& w = conditionalwork;
  const int N = g.nobsmax > 0 ? g.nobsmax : 1;
  std::vector<double> ysim((std::size_t)N * R), mean((std::size_t)N), cov((std::size_t)N * N),
      resid((std::size_t)N), sorted((std::size_t)R), yobs((std::size_t)N);
  int idum = -1;
  (void)dran3(idum);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> failed((std::size_t)(g.nsub > 0 ? g.nsub : 1), 0.0);
  for (int i = 1; i <= g.nsub; ++i) {
    const int first = g.newsub(i);
    const int n = g.newsub(i + 1) - first;
    if (n <= 0) continue;
    if (!finalpass::Owns(i)) {
      PassOver(idum, R, n);
      continue;
    }
    g.izub = i;
    g.nobs = n;
    std::fill(mean.begin(), mean.begin() + n, 0.0);
    std::fill(cov.begin(), cov.end(), 0.0);
    for (int r = 0; r < R; ++r) {
      const int ne = g.leneta;
      if (ne > 0) dran3_multinorm(idum, ne, g.omegalchol.data(), g.eta.data());
      const int got = Predict(i);
      double* y = &ysim[(std::size_t)r * N];
      for (int k = 0; k < n; ++k) {
        const double u1 = dran3(idum), u2 = dran3(idum);
        const double z = std::cos(kTwoPi * u1) * std::sqrt(-2 * std::log(u2));
        y[k] = k < got ? w.ypred[k] + g.sigmalchol * std::sqrt(w.varfun[k]) * z : nan;
        mean[k] += y[k];
      }
    }
    for (int k = 1; k <= g.leneta; ++k) g.eta(k) = g.etatable(k, i);
    const int got = Predict(i);
    for (int k = 0; k < n; ++k) yobs[k] = k < got ? w.yobs[k] : nan;
    for (int k = 0; k < n; ++k) {
      int cnt = R;
      for (int r = 0; r < R; ++r) sorted[r] = ysim[(std::size_t)r * N + k];
      double p = 0;
      percentile(&cnt, &yobs[k], sorted.data(), &p);
      g.cdfyobsall(first + k) = p;
      mean[k] /= R;
      resid[k] = yobs[k] - mean[k];
    }
    for (int r = 0; r < R; ++r) {
      double* y = &ysim[(std::size_t)r * N];
      for (int k = 0; k < n; ++k) y[k] -= mean[k];
      for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) cov[(std::size_t)a + (std::size_t)b * n] += y[a] * y[b] / R;
    }
    int info = 0, nn = n, nrhs = R, one = 1, ldy = N;
    dpotrf_("L", &nn, cov.data(), &nn, &info, 1);
    if (info != 0) {
      for (int k = 0; k < n; ++k) g.pcwresall(first + k) = g.cdfpcwresall(first + k) = nan;
      failed[(std::size_t)(i - 1)] = 1;
      continue;
    }
    dtrtrs_("L", "N", "N", &nn, &nrhs, cov.data(), &nn, ysim.data(), &ldy, &info, 1, 1, 1);
    dtrtrs_("L", "N", "N", &nn, &one, cov.data(), &nn, resid.data(), &nn, &info, 1, 1, 1);
    for (int k = 0; k < n; ++k) {
      int cnt = R;
      for (int r = 0; r < R; ++r) sorted[r] = ysim[(std::size_t)r * N + k];
      double p = 0;
      percentile(&cnt, &resid[k], sorted.data(), &p);
      g.cdfpcwresall(first + k) = p;
      g.pcwresall(first + k) = dnorminv(&p);
    }
  }
  ReportFailedSubjects(failed);
  finalpass::CombineObservations(g.pcwresall.data());
  finalpass::CombineObservations(g.cdfpcwresall.data());
  finalpass::CombineObservations(g.cdfyobsall.data());
  if (g.nobstotal > 1 && myid == 0) {
    int m = g.nobstotal - 1;
    double r1 = 0;
    corrcoef(&m, &g.pcwresall(1), &g.pcwresall(2), &r1);
    Record().Text("pcwres autocorr=").Real(r1).Int(requested).Write(stdout);
  }
}
