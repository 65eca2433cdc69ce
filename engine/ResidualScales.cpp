// The data's scale of each residual-error term (DataScales.h): the size of
// the residuals at the start in the term's own units, from two prediction
// runs of every subject, the second with the term's standard deviation
// doubled; and the random effects' scales of the start, kept.
#include <cmath>
#include <vector>

#include "engine/DataScales.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"

namespace {

GlobalVariables& g = global_variables;

// Per theta (from 1, entry i - 1): its scale, 0 for none; and the random
// effects' scales at the start.
std::vector<double> scales, randomeffects;

// The outputs of one prediction run; sized once for the largest subject,
// which the start-up's first prediction run of every subject checked.
struct Run {
  std::vector<double> x, lastdose, ypred, yobs, varfun;
  std::vector<int> whichdose, whichreset, whichobs;
  void Size(int n) {
    const std::size_t m = static_cast<std::size_t>(n > 0 ? n : 1);
    for (auto* v : {&x, &lastdose, &ypred, &yobs, &varfun}) v->assign(m, 0.0);
    for (auto* v : {&whichdose, &whichreset, &whichobs}) v->assign(m, 0);
  }
};

// Subject s (from 1) run at theta with residual deviation sigma, its random
// effects at 0; the observation count, -1 when the model failed there.
int Predict(int s, std::vector<double>& theta, double sigma, std::vector<double>& eta, Run& run) {
  int isub = s - 1, n = 0;
  setisub_(&isub);
  settheta_(theta.data());
  setmainstdev_(&sigma);
  if (g.leneta > 0) seteta_(eta.data());
  const bool ran = TrialModelRun(s, [&] {
    getpred_(run.x.data(), run.lastdose.data(), run.whichdose.data(), run.whichreset.data(),
             run.ypred.data(), run.yobs.data(), run.varfun.data(), run.whichobs.data(), &n);
  });
  // A failure here is no failure of the fit: the run only measures.
  if (!ran) forgetsubjectfailure(s);
  return ran && n <= g.nobsmax ? n : -1;
}

// The scale of theta t: every observation's residual and variance at the
// current parameters and its variance with theta t at twice its size.
double ScaleOf(int t, Run& at, Run& doubled) {
  std::vector<double> theta(g.theta.data(), g.theta.data() + g.ntheta), eta(g.leneta + 1, 0.0);
  const double sigma = std::fabs(g.sigmalchol);
  const double base = theta[t - 1] != 0 ? std::fabs(theta[t - 1]) : 1.0;
  theta[t - 1] = base;
  std::vector<double> twice = theta;
  twice[t - 1] = 2 * base;
  const bool main = t == g.ntheta;
  double squares = 0, shares = 0;
  for (int s = 1; s <= g.nsub; ++s) {
    const int n = Predict(s, theta, main ? base : sigma, eta, at);
    if (n <= 0 || Predict(s, twice, main ? 2 * base : sigma, eta, doubled) != n) continue;
    const double sig1 = main ? base : sigma;
    for (int k = 0; k < n; ++k) {
      const double v1 = at.varfun[k] * sig1 * sig1, v2 = doubled.varfun[k] * (main ? 4 : 1) * sig1 * sig1;
      const double w = (v2 - v1) / (3 * base * base), r = at.yobs[k] - at.ypred[k];
      if (!std::isfinite(w) || !std::isfinite(r) || !(w > 1e-12 * std::fabs(v1))) continue;
      squares += r * r;
      shares += w;
    }
  }
  const double scale = shares > 0 ? std::sqrt(squares / shares) : 0.0;
  return std::isfinite(scale) ? scale : 0.0;
}

}  // namespace

std::vector<int> ResidualErrorThetas() {
  std::vector<int> list;
  if (allowgaussianfit_() != 1 || g.ntheta < 1) return list;
  const int nfixef = getnfixef_(), nerror = getnerror_();
  std::vector<int> map(static_cast<std::size_t>(nfixef + nerror > 0 ? nfixef + nerror : 1), -1);
  int nth = 0;
  if (nfixef + nerror > 0) getfixeferrtothetamap_(map.data(), &nth);
  // The last error term is the residual deviation, the last theta.
  for (int k = 0; k + 1 < nerror; ++k) {
    const int j = map[static_cast<std::size_t>(nfixef + k)] + 1;
    if (j >= 1 && j < g.ntheta) list.push_back(j);
  }
  list.push_back(g.ntheta);
  return list;
}

void KeepStartRandomEffectScales() {
  randomeffects.clear();
  for (int k = 1; k <= g.leneta; ++k) randomeffects.push_back(RandomEffectDataScale(k));
}

void MeasureStartScales() {
  KeepStartRandomEffectScales();
  scales.assign(static_cast<std::size_t>(g.ntheta > 0 ? g.ntheta : 0), 0.0);
  const std::vector<int> terms = ResidualErrorThetas();
  if (terms.empty() || g.nsub <= 0) return;
  Run at, doubled;
  at.Size(g.nobsmax);
  doubled.Size(g.nobsmax);
  for (int t : terms) scales[static_cast<std::size_t>(t - 1)] = ScaleOf(t, at, doubled);
  // Back to the engine's parameters and random effects.
  std::vector<double> eta(g.leneta + 1, 0.0);
  for (int s = 0; s < g.nsub && g.leneta > 0; ++s) {
    for (int k = 1; k <= g.leneta; ++k) eta[k - 1] = g.etatable(k, s + 1);
    setisub_(&s);
    seteta_(eta.data());
  }
  settheta_(g.theta.data());
  setmainstdev_(&g.sigmalchol);
}

double StartRandomEffectScale(int k) {
  return k >= 1 && static_cast<std::size_t>(k) <= randomeffects.size() ? randomeffects[k - 1] : 0.0;
}

double ResidualDataScale(int i) {
  return i >= 1 && static_cast<std::size_t>(i) <= scales.size() ? scales[i - 1] : 0.0;
}
