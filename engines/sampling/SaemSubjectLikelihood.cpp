// The likelihood of the stochastic approximation EM engine, one subject at a
// time: importance sampling from a normal envelope at the subject's mode,
// shaped by the curvature there, the points drawn from a scrambled Sobol
// sequence that every process starts alike; and the engine's numbered
// diagnostic files.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "driver/Random.h"
#include "engine/DistributionFunctions.h"
#include "engine/EngineRoutines.h"
#include "engine/FiniteDiffHessian.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/OmegaHelpers.h"
#include "engine/Sobol.h"
#include "engine/SubjectFailure.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "engines/sampling/SampleStatistics.h"

namespace {

GlobalVariables& g = global_variables;

// Sobol points serve up to their 40 dimensions; beyond that a restarted
// pseudo-random stream of its own seed takes their place.
constexpr int kSobolDimensions = 40;
bool usesobol = true;
int pointstream = 1;

double Open01(double u) {
  if (u <= 0) return 0x1p-32;
  if (u >= 1) return 1 - 0x1p-32;
  return u;
}

std::map<int, std::FILE*> numbered;

void EtaObjective(int*, double* x, double* f) { *f = SaemObjective(x); }

// The envelope's factor from the curvature of the subject's objective at its
// mode (forward differences, computed alike on every process): 1.5 times the
// Cholesky factor of the inverse Hessian, so that the envelope is wider than
// the posterior in every direction. False when the curvature is not positive
// definite.
bool CurvatureFactor() {
  const int n = g.leneta;
  std::vector<double> x(n), a(static_cast<std::size_t>(n) * n, 0.0), sx(n), stepsz(n), anbr(n);
  for (int i = 0; i < n; ++i) {
    x[i] = g.xmusub(i + 1);
    sx[i] = g.stddeveta(i + 1) > 0 ? g.stddeveta(i + 1) : 1.0;
  }
  double f0 = SaemObjective(x.data());
  if (isgoodr8(&f0) != 1) return false;
  int nn = n, info = 0;
  dd2fd(&nn, x.data(), EtaObjective, &f0, a.data(), sx.data(), stepsz.data(), anbr.data());
  for (double v : a)
    if (!std::isfinite(v)) return false;
  dpotrf_("L", &nn, a.data(), &nn, &info, 1);
  if (info == 0) dpotri_("L", &nn, a.data(), &nn, &info, 1);
  if (info == 0) dpotrf_("L", &nn, a.data(), &nn, &info, 1);
  if (info != 0) return false;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      g.omegacholsub(i, j) = i >= j ? 1.5 * a[(i - 1) + (j - 1) * n] : 0.0;
  return true;
}

// A subject whose likelihood a stop request left unevaluated: NaN, equal
// weights.
void NotEvaluated(int N, double* wt, double* ll) {
  *ll = std::numeric_limits<double>::quiet_NaN();
  for (int k = 0; k < N; ++k) wt[k] = 1.0 / N;
}

}  // namespace

void SaemSubjectEnvelope(double scaleburn3, int s) {
  const int n = g.leneta;
  g.izub = s;
  int s0 = s - 1;
  setisub_(&s0);
  for (int j = 1; j <= n; ++j) g.xmusub(j) = g.etatable(j, s);
  if (CurvatureFactor()) return;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      g.omegacholsub(i, j) = i >= j ? g.omegalchol(i, j) * scaleburn3 : 0.0;
}

void SaemStartImportancePoints() {
  const int n = g.leneta;
  usesobol = n <= kSobolDimensions;
  if (!usesobol) {
    pointstream = -7;
    dran3(pointstream);
    pointstream = 1;
    return;
  }
  bool flag[2] = {false, false};
  int dimen = n, atmost = 1000000000, taus = 0, max = 31, scramble = 1;
  insobl(flag, &dimen, &atmost, &taus, g.quasi.data(), &max, &scramble);
  for (int k = 0; k < 1024 + g.nsampset; ++k) gosobl(g.quasi.data());
}

void SaemImportancePoint(double* u) {
  const int n = g.leneta;
  if (usesobol) {
    gosobl(g.quasi.data());
    for (int j = 0; j < n; ++j) u[j] = Open01(g.quasi(j + 1));
    return;
  }
  for (int j = 0; j < n; ++j) u[j] = Open01(dran3(pointstream));
}

void fgintll(int* isub, int* nloop, double* dsample2, double* wt, double* ll) {
  const int n = g.leneta, N = *nloop;
  int isub0 = *isub - 1;
  setisub_(&isub0);
  std::vector<double> z(n), eta(n), d(n), logwt(N), zscore(N);
  double top = -1e200;
  // Samples whose objective is not usable (the model cannot be evaluated
  // there, say) weigh nothing; every process evaluates every sample, so all
  // of them count alike.
  int rejected = 0;
  forgetsubjectfailure(*isub);
  for (int k = 0; k < N; ++k) {
    SaemImportancePoint(z.data());
    for (int j = 0; j < n; ++j) z[j] = dnorminv(&z[j]);
    int nn = n, ld = n;
    simmn(&nn, &g.xmusub(1), g.omegacholsub.data(), &ld, z.data(), eta.data());
    double* column = dsample2 + static_cast<long long>(k) * n;
    for (int j = 0; j < n; ++j) column[j] = eta[j];
    seteta_(eta.data());
    g.izub = *isub;
    double f = SaemObjective(eta.data());
    // A stop request makes every model run after it a rejected point: the
    // subject is left unevaluated, not failed, and the caller's stop check
    // ends the pass.
    if (stoprequested_() != 0) return NotEvaluated(N, wt, ll);
    if (isgoodr8(&f) != 1) {
      f = 1e50;
      g.zscoresub = 1.0;
      ++rejected;
    }
    zscore[k] = g.zscoresub;
    for (int j = 0; j < n; ++j) d[j] = eta[j] - g.xmusub(j + 1);
    double lq = 0, logdet = 0;
    logfnorm(&nn, d.data(), g.omegacholsub.data(), &ld, &lq, &logdet);
    logwt[k] = -f - lq;
    if (logwt[k] > top) top = logwt[k];
  }
  if (N > 0 && rejected == N)
    subjectfailureexit(*isub, "the model cannot be evaluated at any of its importance samples",
                       false);
  double sum = 0;
  for (int k = 0; k < N; ++k) {
    wt[k] = std::exp(logwt[k] - top);
    sum += wt[k];
  }
  *ll = top + std::log(sum) - std::log(static_cast<double>(N));
  for (int k = 0; k < N; ++k) wt[k] /= sum;
  // A subject without observations has no residual statistic.
  const int nobs = g.newsub(*isub + 1) - g.newsub(*isub);
  double zsum = 0;
  for (int k = 0; k < N; ++k) zsum += wt[k] * zscore[k];
  g.wtsumzscore = nobs > 0 ? zsum / nobs : 0.0;
  int nn = n, ld = n, ldcov = n;
  discretestat(nloop, &nn, dsample2, &ld, wt, &g.xmusubnew(1), g.omegasubnew.data(), &ldcov);
}

std::FILE* SaemNumberedFile(int unit) {
  if (myid != 0) return nullptr;
  auto it = numbered.find(unit);
  if (it != numbered.end()) return it->second;
  std::FILE* f = std::fopen(("fort." + std::to_string(unit)).c_str(), "w");
  numbered[unit] = f;
  return f;
}

void SaemCloseNumberedFiles() {
  for (auto& entry : numbered)
    if (entry.second) std::fclose(entry.second);
  numbered.clear();
}
