// Steps shared by the importance-sampling integration and the presampling.
#include "engines/sampling/ImportanceSteps.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/EngineArray.h"
#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"

ImportanceWork importancework;

namespace {

GlobalVariables& g = global_variables;

// Grows v to at least n entries (never shrinks it); a failed allocation ends
// the run with an out-of-memory message naming the array.
void Grow(std::vector<double>& v, long long n, const char* name) {
  if (n < 1) n = 1;
  if ((long long)v.size() >= n) return;
  try {
    v.resize((std::size_t)n);
  } catch (const std::bad_alloc&) {
    EngineArrayOutOfMemory(name);
  } catch (const std::length_error&) {
    EngineArrayOutOfMemory(name);
  }
}

void Fill(std::vector<double>& v, long long n, double value) {
  for (long long k = 0; k < n; ++k) v[(std::size_t)k] = value;
}

}  // namespace

void BeginSubject(int subject, int n, int N) {
  ImportanceWork& w = importancework;
  const int nt = g.ntheta > 0 ? g.ntheta : 0;
  Grow(w.dlnimp, N, "dlnimp");
  Grow(w.wtcondlog, N, "wtcondlog");
  Grow(w.statistic, N, "zscoreimpem");
  Grow(w.weights, N, "weights");
  Grow(w.received, 2LL * N + 1, "receive buffer");
  Grow(w.etavecin, n, "etavecin");
  Grow(w.thetasave, nt, "thetasave");
  Grow(w.centre, n, "xmusub");
  Grow(w.mean, n, "xmusubnew");
  Fill(w.dlnimp, N, 0.0);
  // The entries of the samples another process evaluates stay -0.0: x + -0.0
  // is x for every x (a zero keeps its sign), so the all-reduce sum gives the
  // owner's values exactly.
  Fill(w.wtcondlog, N, -0.0);
  Fill(w.statistic, N, -0.0);
  Fill(w.weights, N, 0.0);
  Fill(w.etavecin, n, 0.0);
  Fill(w.centre, n, 0.0);
  int s = subject - 1;
  setisub_(&s);
  for (int i = 1; i <= nt; ++i) w.thetasave[(std::size_t)i - 1] = g.theta(i);
  g.izub = subject;
  w.rejected = 0;
}

void RestoreThetas() {
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = importancework.thetasave[(std::size_t)i - 1];
}

double* UniformPoints(int dim, int N) {
  std::vector<double>& p = importancework.points;
  const long long count = (long long)(dim > 0 ? dim : 0) * (N > 0 ? N : 0);
  Grow(p, count, "sample2");
  Fill(p, count, 0.0);
  return p.data();
}

double* EnvelopeCentre(int n) {
  return g.xmusub.size() >= n && n > 0 ? g.xmusub.data() : importancework.centre.data();
}

double* PosteriorMean(int n) {
  return g.xmusubnew.size() >= n && n > 0 ? g.xmusubnew.data() : importancework.mean.data();
}

void ModelSampleObjective(int* n, double* eta, double* f) {
  seteta_(eta);
  settheta_(g.theta.data());
  fcnxeta(n, eta, f);
}

int EvaluateSamples(MinObjective objective, int n, int N, double* samples, bool watchStop,
                    int localstop) {
  ImportanceWork& w = importancework;
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  int nn = n;
  for (int k = 1; k <= N; ++k) {
    if (watchStop && localstop) break;
    if (k % procs != myid) continue;
    // An objective that leaves f unset marks the sample unusable rather than
    // leaving a stale value to be read.
    double v = std::numeric_limits<double>::quiet_NaN();
    objective(&nn, samples + (long long)(k - 1) * n, &v);
    if (watchStop) {
      localstop = stoprequested_();
      if (localstop) break;
    }
    double& logw = w.wtcondlog[(std::size_t)k - 1];
    double& stat = w.statistic[(std::size_t)k - 1];
    if (isgoodr8(&v)) {
      logw = -v;
      stat = g.zscoresub;
    } else {
      g.zscoresub = 1.0;
      logw = -1e50;
      stat = 1.0;
      ++w.rejected;
    }
  }
  return localstop;
}

namespace {

// The log joint densities and the residual statistics of every sample in
// every process, summed in one all-reduce on which this process's stop
// request rides (globalstop is set when any process passes a non-zero one).
void SumSamplesOverProcesses(int N, int localstop) {
  ImportanceWork& w = importancework;
  int n = N > 0 ? 2 * N + 1 : 0;
  if (!EngineMpiActive() || n == 0) {
    int none = 0;
    checkforstopsum(&localstop, nullptr, &none);
    return;
  }
  double* both = w.received.data();
  for (int k = 0; k < N; ++k) {
    both[k] = w.wtcondlog[(std::size_t)k];
    both[N + k] = w.statistic[(std::size_t)k];
  }
  both[2 * N] = w.rejected;
  checkforstopsum(&localstop, both, &n);
  for (int k = 0; k < N; ++k) {
    w.wtcondlog[(std::size_t)k] = both[k];
    w.statistic[(std::size_t)k] = both[N + k];
  }
  w.rejected = static_cast<int>(both[2 * N] + 0.5);
}

}  // namespace

void CombineSamples(int N) { SumSamplesOverProcesses(N, 0); }

void CombineSamplesStopCheck(int N, int* localstop) { SumSamplesOverProcesses(N, *localstop); }

int BestSample(int N) {
  const std::vector<double>& logw = importancework.wtcondlog;
  double best = -1e200;
  int kbest = 1;
  for (int k = 1; k <= N; ++k)
    if (logw[(std::size_t)k - 1] > best) {
      best = logw[(std::size_t)k - 1];
      kbest = k;
    }
  return kbest;
}

double NormaliseWeights(int N, double* w) {
  std::vector<double>& logw = importancework.wtcondlog;
  const std::vector<double>& dlnimp = importancework.dlnimp;
  double m = -1e200;
  for (int k = 0; k < N; ++k) {
    logw[(std::size_t)k] -= dlnimp[(std::size_t)k];
    // A log weight that is not a number never passes the comparison.
    if (logw[(std::size_t)k] > m) m = logw[(std::size_t)k];
  }
  double s = 0;
  for (int k = 0; k < N; ++k) {
    w[k] = std::exp(logw[(std::size_t)k] - m);
    s += w[k];
  }
  const double ll = m + std::log(s) - std::log((double)N);
  const double scale = 1.0 / s;
  for (int k = 0; k < N; ++k) w[k] *= scale;
  return ll;
}

double WeightedStatistic(int N, const double* w, int subject) {
  const std::vector<double>& stat = importancework.statistic;
  double sum = 0;
  for (int k = 0; k < N; ++k) sum += w[k] * stat[(std::size_t)k];
  const int nobs = g.newsub.has(subject + 1) && subject >= 1
                       ? g.newsub(subject + 1) - g.newsub(subject)
                       : 0;
  return nobs > 0 ? sum / nobs : 0.0;
}
