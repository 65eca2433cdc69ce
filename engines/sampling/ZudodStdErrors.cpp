// The two parts of ZUDOD's standard errors: a subject's score vector over
// the thetas from its importance samples, added as an outer product to the
// score matrix, and the normal-theory variances of the omega elements; and
// a subject's posterior mean of the derivatives of its objective, the
// marginal score by which ZUDOD checks its active thetas.
//
// The samples of a subject are dealt over the processes (sample i to the
// process whose rank is i mod numprocs). Each exchange fills a buffer that
// holds this process's values and exact zeros elsewhere, so the all-process
// sum hands every process the exact values; every process then sums them in
// sample order: the results do not depend on the process count.
#include <cmath>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/sampling/MStepRoutines.h"

namespace {

constexpr double kNoWeight = -1e100;
// Samples whose weight factor does not exceed this contribute no term.
constexpr double kSmallestFactor = 1e-10;

// Log weights then weights (nsamp), and the terms of sample i and the k-th
// theta of a list of m at (i - 1) m + k (nsamp x m); grown, then reused.
std::vector<double> wtfg, terms;
// The thetas 1..ntheta, the list of scoretheta.
std::vector<int> allThetas;
// omega variances (leneta x leneta).
std::vector<double> variances;

void Grow(std::vector<double>& v, std::size_t n) {
  if (v.size() < n + 1) v.resize(n + 1);
}

bool Mine(int i) {
  const int procs = global_variables.numprocs > 0 ? global_variables.numprocs : 1;
  return i % procs == myid;
}

// The residual standard deviation follows the last theta.
void SigmaFromTheta() {
  GlobalVariables& g = global_variables;
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
}

double Objective(double* eta) {
  int n = global_variables.leneta;
  double f = 0;
  fcnxeta(&n, eta, &f);
  return f;
}

// wtfg(i) = exp(wtfg(i) - the largest log weight that is a number), normalised
// to sum 1; -1e100 stands in when no log weight exceeds it.
void NormaliseWeights(int nsamp) {
  double wmax = kNoWeight;
  bool any = false;
  for (int i = 0; i < nsamp; ++i) {
    if (std::isnan(wtfg[i])) continue;
    if (!any || wtfg[i] > wmax) wmax = wtfg[i];
    any = true;
  }
  if (!any || wmax < kNoWeight) wmax = kNoWeight;
  double sum = 0;
  for (int i = 0; i < nsamp; ++i) {
    wtfg[i] = std::exp(wtfg[i] - wmax);
    sum += wtfg[i];
  }
  for (int i = 0; i < nsamp; ++i) wtfg[i] /= sum;
}

// The central-difference terms, by each theta of the list, of this process's
// samples whose importance weight wt exceeds kSmallestFactor, each times the
// sample's factor; returns the local stop flag of the last objective
// evaluation.
int ScoreTerms(int nsamp, double* dsample, const double* wt, const std::vector<int>& thetas,
               const double* factor) {
  GlobalVariables& g = global_variables;
  const int nt = g.ntheta, ne = g.leneta, m = static_cast<int>(thetas.size());
  int localstop = 0;
  for (int i = 1; i <= nsamp; ++i) {
    if (!Mine(i) || !(wt[i - 1] > kSmallestFactor)) continue;
    double* eta = dsample + static_cast<long long>(i - 1) * ne;
    for (int k = 1; k <= m; ++k) {
      const int j = thetas[k - 1];
      const double x = g.theta(j);
      double h = 0.01 * std::fabs(x);
      if (!(h >= 1e-10)) h = 1e-10;
      g.theta(j) = x + h;
      if (j == nt) SigmaFromTheta();
      const double fplus = Objective(eta);
      g.theta(j) = (x + h) - 2 * h;
      if (j == nt) SigmaFromTheta();
      const double fminus = Objective(eta);
      localstop = stoprequested_();
      double term = (fplus - fminus) * factor[i - 1] / (2 * h);
      if (isgoodr8(&term) != 1) term = 0.0;
      terms[static_cast<std::size_t>(i - 1) * m + (k - 1)] = term;
      g.theta(j) = x;
      if (j == nt) SigmaFromTheta();
    }
  }
  return localstop;
}

// The terms of every process's samples (each from its owner, zero elsewhere),
// summed over the processes with the stop request, then over the samples in
// sample order into sum (one value per theta of the list); false after a
// stop request.
bool SummedTerms(int nsamp, double* dsample, const double* wt, const std::vector<int>& thetas,
                 const double* factor, double* sum) {
  const int m = static_cast<int>(thetas.size());
  Grow(terms, static_cast<std::size_t>(nsamp) * m);
  for (std::size_t k = 0; k < static_cast<std::size_t>(nsamp) * m; ++k) terms[k] = 0.0;
  int localstop = ScoreTerms(nsamp, dsample, wt, thetas, factor);
  int count = nsamp * m;
  checkforstopsum(&localstop, terms.data(), &count);
  if (saveearlyvars.globalstop != 0) return false;
  for (int k = 1; k <= m; ++k) {
    double s = 0;
    for (int i = 1; i <= nsamp; ++i) s += terms[static_cast<std::size_t>(i - 1) * m + (k - 1)];
    sum[k - 1] = s;
  }
  return true;
}

}  // namespace

void scoretheta(int* isub, int* nsamp, double* dsample, double* wt) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  const int ns = *nsamp > 0 ? *nsamp : 0, nt = g.ntheta;
  g.izub = *isub;
  int index = *isub - 1;
  setisub_(&index);
  Grow(wtfg, ns);
  for (int i = 0; i < ns; ++i) wtfg[i] = kNoWeight;

  // Log weights of this process's samples, then all of them everywhere.
  int localstop = 0;
  for (int i = 1; i <= ns; ++i) {
    if (!Mine(i)) continue;
    SigmaFromTheta();
    const double f = Objective(dsample + static_cast<long long>(i - 1) * g.leneta);
    localstop = stoprequested_();
    wtfg[i - 1] = wt[i - 1] > 0 ? std::log(wt[i - 1]) - f : kNoWeight;
  }
  // Each entry from its owner, zero elsewhere: the sums are the owners'
  // values; the stop request rides on the same all-reduce.
  for (int i = 1; i <= ns; ++i)
    if (!Mine(i)) wtfg[i - 1] = 0.0;
  int count = ns;
  checkforstopsum(&localstop, wtfg.data(), &count);
  if (saveearlyvars.globalstop != 0) return;
  NormaliseWeights(ns);

  // A stop request during the terms ends the call here too: a score built
  // from interrupted model runs is never added to the score matrix.
  if (allThetas.size() != static_cast<std::size_t>(nt)) {
    allThetas.resize(static_cast<std::size_t>(nt));
    for (int j = 1; j <= nt; ++j) allThetas[j - 1] = j;
  }
  if (!SummedTerms(ns, dsample, wt, allThetas, wtfg.data(), g.scorevec.data())) return;
  for (int b = 1; b <= nt; ++b)
    for (int a = 1; a <= nt; ++a) z.scoremat(a, b) += g.scorevec(a) * g.scorevec(b);
}

bool posteriorscore(int isub, int nsamp, double* dsample, const double* wt,
                    const std::vector<int>& thetas, std::vector<double>& score) {
  global_variables.izub = isub;
  int index = isub - 1;
  setisub_(&index);
  score.assign(thetas.size(), 0.0);
  const int ns = nsamp > 0 ? nsamp : 0;
  return SummedTerms(ns, dsample, wt, thetas, wt, score.data());
}

bool likelihoodshift(int isub, int nsamp, double* dsample, const double* wt, int theta,
                     const std::vector<double>& steps, std::vector<double>& change,
                     std::vector<double>& kept) {
  GlobalVariables& g = global_variables;
  g.izub = isub;
  int index = isub - 1;
  setisub_(&index);
  const int ns = nsamp > 0 ? nsamp : 0, nt = g.ntheta, m = static_cast<int>(steps.size());
  // Per sample and step the log of its weight times the ratio of the joint
  // densities (from its owner, zero elsewhere); a sample whose ratio is not a
  // usable number (the model fails at the moved theta) counts as nothing.
  Grow(terms, static_cast<std::size_t>(ns) * m);
  for (std::size_t k = 0; k < static_cast<std::size_t>(ns) * m; ++k) terms[k] = 0.0;
  int localstop = 0;
  const double x = g.theta(theta);
  for (int i = 1; i <= ns; ++i) {
    if (!Mine(i) || !(wt[i - 1] > kSmallestFactor)) continue;
    double* eta = dsample + static_cast<long long>(i - 1) * g.leneta;
    const double f = Objective(eta);
    for (int k = 0; k < m; ++k) {
      g.theta(theta) = x + steps[k];
      if (theta == nt) SigmaFromTheta();
      double term = std::log(wt[i - 1]) + f - Objective(eta);
      terms[static_cast<std::size_t>(i - 1) * m + k] = isgoodr8(&term) == 1 ? term : kNoWeight;
    }
    g.theta(theta) = x;
    if (theta == nt) SigmaFromTheta();
    localstop = stoprequested_();
  }
  int count = ns * m;
  checkforstopsum(&localstop, terms.data(), &count);
  if (saveearlyvars.globalstop != 0) return false;
  double own = 0;  // the sum of the squared weights: 1 / effective size
  for (int i = 1; i <= ns; ++i)
    if (wt[i - 1] > kSmallestFactor) own += wt[i - 1] * wt[i - 1];
  change.assign(steps.size(), 0.0);
  kept.assign(steps.size(), 0.0);
  for (int k = 0; k < m; ++k) {
    auto term = [&](int i) { return terms[static_cast<std::size_t>(i - 1) * m + k]; };
    double top = kNoWeight;
    for (int i = 1; i <= ns; ++i)
      if (wt[i - 1] > kSmallestFactor && term(i) > top) top = term(i);
    double sum = 0, squares = 0;
    for (int i = 1; i <= ns; ++i) {
      if (!(wt[i - 1] > kSmallestFactor)) continue;
      const double u = std::exp(term(i) - top);
      sum += u;
      squares += u * u;
    }
    change[k] = top + std::log(sum);
    kept[k] = squares > 0 && own > 0 ? sum * sum / squares * own : 0.0;
  }
  return true;
}

void stderromega(double* /*samplesir*/, double* ratiolouis) {
  GlobalVariables& g = global_variables;
  const int ne = g.leneta;
  Grow(variances, static_cast<std::size_t>(ne) * ne);
  for (int k = 0; k < ne * ne; ++k) variances[k] = 0.0;
  for (int i = 1; i <= ne; ++i)
    for (int j = 1; j <= i; ++j) {
      double v = (g.omega(i, i) * g.omega(j, j) + g.omega(i, j) * g.omega(i, j)) / g.nsub;
      const double mask = std::fabs(g.omegamask(i, j));
      // A ratio the M step could not form (0): the element is marked not
      // computed (-99), as the thetas are when their score matrix does not
      // factor.
      const bool ratios = ratiolouis[i - 1] > 0 && ratiolouis[j - 1] > 0;
      v = mask != 0 && !ratios ? -99.0 : v * mask * ratiolouis[i - 1] * ratiolouis[j - 1];
      variances[(i - 1) + (j - 1) * ne] = v;
    }
  int ld = ne, npack = 0;
  packparameters1_(g.theta.data(), variances.data(), &g.sigmalchol,
                   standarderrorvariables.xbase.data(), &ld, &npack);
}
