// The Metropolis-Hastings kernels of the stochastic approximation EM engine,
// the chain start and the running moments of the visited states. All draws
// come from the process-wide generator, restarted with the seed -1 when the
// chains start, so every process and every run moves the chains alike.
#include "engines/sampling/SaemKernels.h"

#include <cmath>
#include <vector>

#include "driver/Random.h"
#include "engine/DistributionFunctions.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// The proposal step and the solve of a quadratic form, grown to leneta when
// the chains start: nothing is allocated per proposal.
std::vector<double> step, solved;
int stream = 1;

void Grow(std::vector<double>& v, int n) {
  if (v.size() < static_cast<std::size_t>(n) + 1) v.resize(n + 1);
}

double StandardNormal() {
  double u = SaemUniform();
  return dnorminv(&u);
}

// The acceptance rule: a = 1 below the current objective, exp(f - fnew)
// otherwise, times the proposal correction exp(logq); a proposal whose
// objective is not a number is never accepted.
bool Accept(double f, double fnew, double logq) {
  const double a = (fnew - f < 0 && logq == 0) ? 1.0 : std::exp((f - fnew) + logq);
  const double u = SaemUniform();
  return a > u;
}

void Take(double* x, double* f, double fnew, int n) {
  for (int k = 0; k < n; ++k) x[k] = g.eta(k + 1);
  *f = fnew;
}

// Every 50 tries of the subject the scale grows or shrinks by the single
// precision factors 1.2 and 0.8 as the acceptances lie above or below target.
void Adapt(double* scale, int* acc, int* tries, int target) {
  if (*tries % 50 != 0) return;
  const int accepted = *acc;
  *acc = 0;
  *tries = 0;
  if (accepted > target) *scale *= 1.2000000476837158;
  if (accepted < target) *scale *= 0.800000011920929;
}

// A random-walk proposal in eta, judged: taken when accepted (counted in the
// call's and the subject's acceptances), then the subject's step adapted.
void JudgeRandomWalk(double* x, double* f, int* iaccept, double* scale, int* acc, int* tries,
                     int target) {
  seteta_(g.eta.data());
  const double fnew = SaemObjective(g.eta.data());
  if (Accept(*f, fnew, 0)) {
    ++*iaccept;
    ++*acc;
    Take(x, f, fnew, g.leneta);
  }
  Adapt(scale, acc, tries, target);
}

// x' omega^-1 x through omega's Cholesky factor.
double QuadraticForm(const double* x, int n) {
  for (int k = 0; k < n; ++k) solved[k] = x[k];
  int nn = n, ld = n;
  logfnormgrad(&nn, solved.data(), g.omegalchol.data(), &ld, solved.data());
  double q = 0;
  for (int k = 0; k < n; ++k) q += x[k] * solved[k];
  return q;
}

}  // namespace

double SaemUniform() { return dran3(stream); }

double SaemObjective(double* eta) {
  int n = g.leneta;
  const int s = g.izub;
  g.zscoresub = 0;
  if (g.newsub(s + 1) == g.newsub(s) && allowgaussianfit_() == 1) {
    // No observation: the joint density is the prior density alone.
    double lp = 0, logdet = 0;
    int ld = n;
    logfnorm(&n, eta, g.omegalchol.data(), &ld, &lp, &logdet);
    return -lp;
  }
  double f = 1e50;
  fcnxeta(&n, eta, &f);
  return f;
}

void getsamp1(double* x, double* f, int* nmh, int* ntry, int* iaccept) {
  const int n = g.leneta;
  for (int p = 0; p < *nmh; ++p) {
    ++*ntry;
    for (int j = 0; j < n; ++j) step[j] = 0;
    for (int k = 1; k <= n; ++k) {
      const double z = StandardNormal();
      for (int j = k; j <= n; ++j) step[j - 1] += g.omegalchol(j, k) * z;
    }
    for (int j = 1; j <= n; ++j) g.eta(j) = step[j - 1];
    seteta_(g.eta.data());
    const double fnew = SaemObjective(g.eta.data());
    const double qnew = QuadraticForm(g.eta.data(), n), qold = QuadraticForm(x, n);
    if (*ntry == 1 && myid == 0) Record().Text("sumsqold,new=").Real(qold).Real(qnew).Write(stdout);
    if (Accept(*f, fnew, 0.5 * (qnew - qold))) {
      ++*iaccept;
      Take(x, f, fnew, n);
    }
  }
}

void getsamp3(double* x, double* f, int* nmh, int* ntry, int* iaccept, double* scaleburn3,
              int* iaccmcmc3, int* ntrymcmc3) {
  const int n = g.leneta, s = g.izub - 1;
  for (int p = 0; p < *nmh; ++p) {
    ++ntrymcmc3[s];
    ++*ntry;
    for (int j = 0; j < n; ++j) step[j] = StandardNormal();
    for (int j = 1; j <= n; ++j) {
      double sum = 0;
      for (int k = 1; k <= j; ++k) sum += g.omegalchol(j, k) * step[k - 1];
      g.eta(j) = x[j - 1] + scaleburn3[s] * sum;
    }
    JudgeRandomWalk(x, f, iaccept, &scaleburn3[s], &iaccmcmc3[s], &ntrymcmc3[s], 20);
  }
}

void getsamp4(double* x, double* f, int* nmh, int* ntry, int* iaccept, double* scaleburn4,
              int* iaccmcmc4, int* ntrymcmc4) {
  const int n = g.leneta, s = g.izub - 1;
  for (int p = 0; p < *nmh; ++p) {
    for (int i = 1; i <= n; ++i) {
      ++*ntry;
      ++ntrymcmc4[s];
      const double z = StandardNormal();
      for (int j = 1; j <= n; ++j) g.eta(j) = x[j - 1];
      g.eta(i) = x[i - 1] + std::sqrt(g.omega(i, i)) * scaleburn4[s] * z;
      JudgeRandomWalk(x, f, iaccept, &scaleburn4[s], &iaccmcmc4[s], &ntrymcmc4[s], 15);
    }
  }
}

void incomega(double* x, int* n, double* w, double* cov, int* ld, double* mean) {
  const int m = *n, l = *ld;
  if (m <= 0) return;
  const double a = *w;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) cov[i + j * l] += mean[i] * mean[j];
  for (int i = 0; i < m; ++i) mean[i] = (1 - a) * mean[i] + a * x[i];
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i)
      cov[i + j * l] = (1 - a) * cov[i + j * l] + a * x[i] * x[j] - mean[i] * mean[j];
}

void initmcmc(double* samplemcmc2, double* scaleburn3, double* scaleburn4, int* iaccmcmc3,
              int* iaccmcmc4, int* ntrymcmc3, int* ntrymcmc4) {
  int seed = -1;
  dran3(seed);
  stream = 1;
  const int n = g.leneta;
  Grow(step, n);
  Grow(solved, n);
  for (int s = 1; s <= g.nsub; ++s) {
    g.izub = s;
    int isub = s - 1;
    setisub_(&isub);
    double* x = samplemcmc2 + static_cast<long long>(s - 1) * n;
    for (int k = 1; k <= n; ++k) x[k - 1] = g.etatable(k, s);
    seteta_(x);
    g.blupllsub(s) = 0;
    g.blupllsub(s) = SaemObjective(x);
    scaleburn3[s - 1] = 0.15;
    scaleburn4[s - 1] = 0.75;
    iaccmcmc3[s - 1] = iaccmcmc4[s - 1] = ntrymcmc3[s - 1] = ntrymcmc4[s - 1] = 0;
  }
}
