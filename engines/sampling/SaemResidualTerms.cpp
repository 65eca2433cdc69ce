// The residual-error terms of the stochastic approximation EM engine: which
// theta holds each term's standard deviation, which observations each term
// is updated from, and the update itself.
#include "engines/sampling/SaemResidualTerms.h"

#include <cmath>

#include "engine/EngineArray.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalWork.h"
#include "engines/sampling/SaemEngine.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// The correction factor a term's variance factors are divided by must be
// sigma over its standard deviation to this relative precision.
constexpr double kCorrectionTolerance = 1e-6;

std::string TermName(int k, int theta) {
  if (theta >= 1 && theta <= g.ntheta) {
    const std::string name = TrimmedText(g.fixedeffectnames(theta));
    if (!name.empty()) return name;
  }
  return "error term " + std::to_string(k);
}

// Whether the model divides term k's variance factors by sigma over the
// term's standard deviation (theta j), as the engine's sigma requires.
bool CorrectionIsTheEngines(int k, int j) {
  double* theta = g.theta.data();
  settheta_(theta);
  setmainstdev_(&g.sigmalchol);
  const double sd = std::fabs(g.theta(j));
  if (sd == 0 || g.sigmalchol == 0) return true;  // nothing to compare; the update keeps 0
  int term = k;
  const double c = getpredvfcorrection_(&term);
  const double expected = std::fabs(g.sigmalchol) / sd;
  return std::fabs(c - expected) <= kCorrectionTolerance * expected;
}

// Within theta j's bounds, when it has them (the start-up sets them), and
// off a bound other than 0 by a thousandth of it: the bound mapping of the
// fixed-effect fits is not defined at sigma's lower bound.
void Keep(double& v, int j) {
  if (!g.thetalo.has(j) || !g.thetahi.has(j) || !(g.thetalo(j) < g.thetahi(j))) return;
  const double lo = g.thetalo(j), hi = g.thetahi(j);
  if (v <= lo) v = lo + 0.001 * std::fabs(lo);
  if (v >= hi) v = hi - 0.001 * std::fabs(hi);
}

}  // namespace

void SaemSetUpResidualTerms(SaemResidualTerms& t) {
  t = SaemResidualTerms();
  if (allowgaussianfit_() != 1 || g.ntheta < 1) return;
  t.active = true;
  const int nfixef = getnfixef_(), nerror = getnerror_();
  const int nterm = nerror > 0 ? nerror : 1;
  std::vector<int> map(static_cast<std::size_t>(nfixef + nerror > 0 ? nfixef + nerror : 1), -1);
  int nth = 0;
  if (nfixef + nerror > 0) getfixeferrtothetamap_(map.data(), &nth);
  t.mainSlot = nterm - 1;
  t.theta.assign(nterm, 0);
  for (int k = 0; k < nerror; ++k) {
    const int j = map[static_cast<std::size_t>(nfixef + k)];
    t.theta[k] = j >= 0 && j < g.ntheta ? j + 1 : 0;
  }
  t.theta[t.mainSlot] = g.ntheta;  // the engine's sigma
  const int nvar = getobscount_();
  t.termOfVariable.assign(nvar > 0 ? nvar : 0, t.mainSlot);
  std::vector<bool> observed(nterm, false);
  for (int v = 0; v < nvar; ++v) {
    int vv = v;
    const int e = getpredobserrormap_(&vv);
    if (e >= 0 && e < nterm) t.termOfVariable[v] = e;
    observed[t.termOfVariable[v]] = true;
  }
  for (int k = 0; k < nterm; ++k) t.name.push_back(TermName(k, t.theta[k]));
  for (int k = 0; k < nterm; ++k) {
    if (k == t.mainSlot || t.theta[k] == 0 || !observed[k]) continue;
    if (CorrectionIsTheEngines(k, t.theta[k])) continue;
    int term = k;
    t.unusable.push_back("the model's variance-function correction factor of " + t.name[k] +
                         " is " + fortfmt::CText("%.6g", getpredvfcorrection_(&term)) + ", not " +
                         t.name[t.mainSlot] + " / " + t.name[k] + " = " +
                         fortfmt::CText("%.6g", std::fabs(g.sigmalchol) / std::fabs(g.theta(t.theta[k]))) +
                         ", so its observations' variance does not follow " + t.name[k]);
    for (int& e : t.termOfVariable)
      if (e == k) e = t.mainSlot;
    t.theta[k] = 0;
  }
  SaemClearResidualTerms(t);
}

void SaemClearResidualTerms(SaemResidualTerms& t) {
  t.zsum.assign(t.theta.size(), 0.0);
  t.count.assign(t.theta.size(), 0);
}

void SaemAddSubjectResiduals(SaemResidualTerms& t) {
  if (!t.active) return;
  const int s = g.izub, k0 = g.newsub(s), m = g.newsub(s + 1) - k0;
  const std::vector<int>& which = conditionalwork.whichObs;
  for (int i = 0; i < m && i < static_cast<int>(which.size()); ++i) {
    const int v = which[static_cast<std::size_t>(i)];
    const int k = v >= 0 && v < static_cast<int>(t.termOfVariable.size())
                      ? t.termOfVariable[static_cast<std::size_t>(v)]
                      : t.mainSlot;
    const double r = g.yobs(k0 + i) - g.predvalue(k0 + i);
    t.zsum[static_cast<std::size_t>(k)] += r * r * g.wtresidual(k0 + i);
    ++t.count[static_cast<std::size_t>(k)];
  }
}

double SaemTermFactor(const SaemResidualTerms& t, int k) {
  if (k < 0 || k >= static_cast<int>(t.count.size())) return 1.0;
  const long long n = t.count[static_cast<std::size_t>(k)];
  return n > 0 ? t.zsum[static_cast<std::size_t>(k)] / static_cast<double>(n) : 1.0;
}

void SaemUpdateResidualTerms(const SaemResidualTerms& t, double mainFactor) {
  if (allowgaussianfit_() != 1 || g.ntheta < 1) return;
  const int nt = g.ntheta;
  double sigma = std::sqrt(mainFactor * g.sigmasq);
  Keep(sigma, nt);
  g.sigmalchol = sigma;
  g.sigmasq = sigma * sigma;
  g.theta(nt) = sigma;
  SaemConsole(Record().Text("new sigmalchol=").Real(sigma));
  for (std::size_t k = 0; t.active && k < t.theta.size(); ++k) {
    const int j = t.theta[k];
    if (static_cast<int>(k) == t.mainSlot || j == 0 || t.count[k] == 0) continue;
    double sd = std::fabs(g.theta(j)) * std::sqrt(SaemTermFactor(t, static_cast<int>(k)));
    Keep(sd, j);
    g.theta(j) = sd;
    SaemConsole(Record().Text("new " + t.name[k] + "=").Real(sd));
  }
  settheta_(g.theta.data());
}

std::vector<int> SaemResidualThetas(const SaemResidualTerms& t) {
  std::vector<int> list;
  if (allowgaussianfit_() != 1 || g.ntheta < 1) return list;
  for (std::size_t k = 0; t.active && k < t.theta.size(); ++k)
    if (t.theta[k] > 0 && static_cast<int>(k) != t.mainSlot) list.push_back(t.theta[k]);
  list.push_back(g.ntheta);  // sigma, which the update always moves
  return list;
}
