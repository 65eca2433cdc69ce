// Presampling of one subject at the engine start-up: a fixed set of random
// effects drawn from the population N(0, omega), the subject's joint
// density at each of them, the best of them as the subject's starting
// random effects and the Cholesky factor of their weighted covariance as its
// starting envelope factor.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/DistributionFunctions.h"
#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engines/sampling/ImportanceSampling.h"
#include "engines/sampling/ImportanceSteps.h"
#include "engines/sampling/SampleStatistics.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

constexpr double kLn2Pi = 1.8378770664093456;  // ln 2 pi as stored

// The population envelope: centre 0 and omega's factor; returns the
// constant of its log density, n ln 2 pi + ln det omega.
double PopulationEnvelope(int n, double* centre) {
  const long long ld = n;
  double* L = g.omegacholsub.data();
  for (int j = 0; j < n; ++j) {
    centre[j] = 0;
    for (int i = 0; i < n; ++i) L[i + j * ld] = i >= j ? g.omegalchol(i + 1, j + 1) : 0.0;
  }
  double logdet = 0;
  for (int i = 0; i < n; ++i) logdet += std::log(std::fabs(L[i + i * ld]));
  return n * kLn2Pi + 2 * logdet;
}

// Point k of samplepre mapped to L z, with the log population density.
void DrawPoints(int n, int N, double c0, double* centre, double* samplepre, double* dsamplepre) {
  ImportanceWork& w = importancework;
  double* z = w.etavecin.data();
  int nn = n;
  for (int k = 1; k <= N; ++k) {
    double* u = samplepre + (long long)(k - 1) * n;
    double a = c0;
    for (int i = 0; i < n; ++i) {
      z[i] = dnorminv(&u[i]);
      a += z[i] * z[i];
    }
    w.dlnimp[(std::size_t)k - 1] = -0.5 * a;
    simmn(&nn, centre, g.omegacholsub.data(), &nn, z, dsamplepre + (long long)(k - 1) * n);
  }
}

// The first subject's drawn vectors, one record per point, in "fort.31" of
// the working directory; written by the first process alone, since every
// process draws the same vectors.
void WriteDrawnVectors(int n, int N, const double* dsamplepre) {
  if (myid != 0) return;
  std::FILE* out = std::fopen("fort.31", "w");
  if (!out) return;
  for (int k = 0; k < N; ++k) {
    fortfmt::Record r;
    for (int i = 0; i < n; ++i) r.Real(dsamplepre[(long long)k * n + i]);
    r.Write(out);
  }
  std::fclose(out);
}

// The lower Cholesky factor of the weighted covariance in omegasubnew's
// lower triangle; the subject's envelope factor when the ZUDOD state holds a
// factor store (other engines keep only the starting random effects).
void StoreFactor(int n, int subject) {
  if (n < 1) return;
  int info = 0, nn = n;
  dpotrf_("L", &nn, g.omegasubnew.data(), &nn, &info, 1);
  EngineArray<double>& store = zudodlocalvariables.choleskyfactor;
  if (store.dim1() < n || store.dim2() < n || store.dim3() < subject) return;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) store(i, j, subject) = g.omegasubnew(i, j);
}

}  // namespace

void PresampleSubject(MinObjective objective, int* isub, double* samplepre, double* dsamplepre,
                      double* ll) {
  const int n = g.leneta, N = g.npresample, subject = *isub;
  BeginSubject(subject, n, N);
  double* centre = EnvelopeCentre(n);
  const double c0 = PopulationEnvelope(n, centre);
  DrawPoints(n, N, c0, centre, samplepre, dsamplepre);
  if (subject == 1) WriteDrawnVectors(n, N, dsamplepre);

  EvaluateSamples(objective, n, N, dsamplepre, false, 0);
  CombineSamples(N);

  const int kbest = BestSample(N);
  double* w = importancework.weights.data();
  *ll = NormaliseWeights(N, w);
  g.wtsumzscore = WeightedStatistic(N, w, subject);
  int nn = n, mm = N;
  discretestat(&mm, &nn, dsamplepre, &nn, w, PosteriorMean(n), g.omegasubnew.data(), &nn);
  RestoreThetas();
  // No drawn vector could be evaluated: none is a start, and the subject
  // keeps its random effects and factor (its own estimation decides).
  if (importancework.rejected >= N) return;
  for (int i = 1; i <= n; ++i) g.etatable(i, subject) = dsamplepre[(long long)(kbest - 1) * n + i - 1];
  StoreFactor(n, subject);
}

void fgpresampledir2(int* isub, double* samplepre, double* dsamplepre, double* ll) {
  PresampleSubject(ModelSampleObjective, isub, samplepre, dsamplepre, ll);
}
