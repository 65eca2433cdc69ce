// First-order expansion of subject izub's model in its random effects: the
// predictions, observations, variance factors and weights at a base eta (the
// subject's etas or zero), the derivatives of the predictions by each eta by
// finite differences (modeljacob), the first-order objective term, and on
// request the marginal covariance of the observations under the expansion
// with the residuals whitened by it. updatef0f1f2 turns a stored expansion
// into the subject's terms of the linearised population objective.
#include <cmath>
#include <cstdio>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/LapackMore.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "ode/FortranFormat.h"

namespace {

// Difference step of each eta: relative to the larger of |b(k)| and omega's
// standard deviation (a NaN on one side yields the other); a step of zero
// (both zero) would divide by zero, so it becomes tolmodlinz itself.
void Steps(const double* b, double* h) {
  GlobalVariables& g = global_variables;
  const double scale = g.idengine == 4 ? g.tolmodlinz * 0.05 : g.tolmodlinz;
  for (int k = 1; k <= g.leneta; ++k) {
    const double x = std::fabs(b[k - 1]), sd = g.stddeveta(k);
    double a = std::isnan(x) ? sd : std::isnan(sd) ? x : (x > sd ? x : sd);
    if (a == 0.0) a = 1.0;
    h[k - 1] = a * scale;
  }
}

// The predictions of the subject with eta k moved by step from the base b
// into pred; false when the model cannot be evaluated there.
bool PredictMoved(const double* b, int k, double step, double* pred) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  double* eta = g.eta.data();
  for (int m = 0; m < g.leneta; ++m) eta[m] = b[m];
  eta[k - 1] = b[k - 1] + step;
  seteta_(eta);
  return ConditionalPredict(pred, w.yobsTrial.data(), w.varfunTrial.data(), &g.nobs);
}

// Jacobian of the predictions by finite differences: forward against the
// base run for the first-order engine, central otherwise. A difference point
// where the model cannot be evaluated is rejected: the difference is taken
// on the other side of the base run (the base itself was evaluated), and is
// not a number when neither side can be. False on a stop.
bool Jacobian(const double* b, const double* h, int i0, int ns) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  const bool forwardOnly = g.idengine == 4;
  for (int k = 1; k <= g.leneta; ++k) {
    const double hk = h[k - 1];
    const bool plus = PredictMoved(b, k, hk, w.ypredPlus.data());
    if (stoprequested_()) return false;
    bool minus = false;
    if (!forwardOnly || !plus) {
      minus = PredictMoved(b, k, -hk, w.ypredMinus.data());
      if (stoprequested_()) return false;
    }
    for (int j = 0; j < ns; ++j) {
      double d = std::nan("");
      if (plus && minus && !forwardOnly)
        d = (w.ypredPlus[j] - w.ypredMinus[j]) * 0.5 / hk;
      else if (plus)
        d = (w.ypredPlus[j] - w.ypred[j]) / hk;
      else if (minus)
        d = (w.ypred[j] - w.ypredMinus[j]) / hk;
      g.modeljacob(k, i0 + j) = d;
    }
  }
  g.nobs = ns;
  return true;
}

// The base run failed: nothing of the expansion exists. The subject's terms
// are not numbers (the first-order term +infinity), so every objective built
// on them rejects the point, and its whitened residuals are not numbers.
void NoExpansion(int i0, int ns, int iwres) {
  GlobalVariables& g = global_variables;
  g.nobs = ns;
  g.term123 = g.term123fo = kRejectedPoint;
  for (int k = 1; k <= g.leneta; ++k)
    for (int j = 0; j < ns; ++j) g.modeljacob(k, i0 + j) = std::nan("");
  if (iwres != 0 && g.wresvec.size() >= ns)
    for (int j = 1; j <= ns; ++j) g.wresvec(j) = std::nan("");
}

// Marginal covariance V = Z omega Z' + diag(v sigma^2) of the subject's
// observations under the expansion and the residuals about the expansion's
// mean whitened by V's factor, into covycorr and wresvec (1..ns).
void ResidualPart(const double* b, int i0, int ns) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta;
  const std::size_t nn = static_cast<std::size_t>(ns) * ns;
  if (w.covyobs.size() < nn) w.covyobs.resize(nn);
  double* cov = w.covyobs.data();
  for (std::size_t i = 0; i < nn; ++i) cov[i] = 0.0;
  for (int c = 1; c <= ne; ++c) {
    for (int j = 1; j <= ns; ++j) {
      double z = 0;
      for (int m = c; m <= ne; ++m) z += g.omegalchol(m, c) * g.modeljacob(m, i0 + j - 1);
      w.zouter[j - 1] = z;
    }
    for (int jj = 0; jj < ns; ++jj)
      for (int j = 0; j < ns; ++j) cov[j + static_cast<std::size_t>(jj) * ns] += w.zouter[j] * w.zouter[jj];
  }
  double* eta = g.eta.data();
  for (int j = 1; j <= ns; ++j) {
    cov[(j - 1) + static_cast<std::size_t>(j - 1) * ns] += w.varfun[j - 1] * g.sigmasq;
    for (int m = 0; m < ne; ++m) eta[m] = b[m];
    double d = 0;
    for (int m = 1; m <= ne; ++m) d += b[m - 1] * g.modeljacob(m, i0 + j - 1);
    w.cwresraw[j - 1] = g.yobs(i0 + j - 1) - (w.ypred[j - 1] - d);
  }
  const int n = g.nobs;
  for (int j = 1; j <= n; ++j) g.covycorr(j) = cov[(j - 1) + static_cast<std::size_t>(j - 1) * ns];
  int info = 0, ld = ns, one = 1;
  char lower = 'L', notrans = 'N', nonunit = 'N';
  dpotrf_(&lower, &n, cov, &ld, &info, 1);
  if (info != 0) {
    // Not positive definite: the subject's whitened residuals do not exist.
    fortfmt::Record().Text("modlinz: covariance of the observations not positive definite, info = ")
        .Int(info).Text(" izub = ").Int(g.izub).Write(stdout);
    for (int j = 1; j <= n; ++j) g.wresvec(j) = std::nan("");
    return;
  }
  for (int j = 1; j <= n; ++j) g.wresvec(j) = w.cwresraw[j - 1];
  dtrtrs_(&lower, &notrans, &nonunit, &n, &one, cov, &ld, g.wresvec.data(), &ld,
          &info, 1, 1, 1);
  if (info != 0) {
    fortfmt::Record().Text("nonstandard return from dtrtrs in modlins ").Write(stdout);
    fortfmt::Record().Text("info = ").Int(info).Write(stdout);
    fortfmt::Record().Text("izub = ").Int(g.izub).Write(stdout);
  }
}

// The base eta of subject izub (zero or its own) into etaTrial and eta, its
// difference steps into steplinz, and the model's subject, etas, thetas and
// residual deviation set; the subject's first observation and count.
void Prepare(bool atzero, int& i0, int& ns) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  w.Fit(g.nobsmax, g.leneta, g.nsub);
  const int s = g.izub;
  int isub = s - 1;
  setisub_(&isub);
  double* b = w.etaTrial.data();
  for (int k = 1; k <= g.leneta; ++k) b[k - 1] = atzero ? 0.0 : g.etatable(k, s);
  for (int k = 1; k <= g.leneta; ++k) g.eta(k) = b[k - 1];
  Steps(b, w.steplinz.data());
  i0 = g.newsub(s);
  ns = g.newsub(s + 1) - i0;
  if (ns == 0) return;
  setmainstdev_(&g.sigmalchol);
  for (int j = 0; j < ns; ++j) g.predvalue(i0 + j) = 0.0;
  setisub_(&isub);
  seteta_(b);
  settheta_(g.theta.data());
}

// The expansion about the base run held in conditionalwork's ypred, yobs and
// varfun (g.nobs observations): the stored predictions and weights, the FO
// term, the Jacobian and on request the residual part.
void Expand(int i0, int ns, int iwres) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  const double* b = w.etaTrial.data();
  if (stoprequested_()) return;
  for (int j = 0; j < g.nobs; ++j) {
    g.varfun(i0 + j) = w.varfun[j];
    g.predvalue(i0 + j) = w.ypred[j];
    g.yobs(i0 + j) = w.yobs[j];
  }
  for (int j = 0; j < ns; ++j) g.wtresidual(i0 + j) = 1.0 / (w.varfun[j] * g.sigmasq);
  if (g.idengine == 4) {
    int n = ns, ld = g.leneta > 0 ? g.leneta : 1;
    double lc = 0, lp = 0, logdet = 0;
    sscondloglike(&n, w.yobs.data(), w.ypred.data(), &g.wtresidual(i0), &lc);
    if (g.leneta > 0) logfnorm(&g.leneta, g.eta.data(), g.omegalchol.data(), &ld, &lp, &logdet);
    g.term123 = g.term123fo = -(lc + lp);
  }
  if (g.idengine == 6 || g.leneta <= 0) return;
  if (!Jacobian(b, w.steplinz.data(), i0, ns)) return;
  // The residual part needs the caller's covycorr and wresvec (n_s each).
  if (iwres != 0 && g.covycorr.size() >= ns && g.wresvec.size() >= ns) ResidualPart(b, i0, ns);
}

}  // namespace

void modlinz(int* izeroeta, int* iwres) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  int i0 = 0, ns = 0;
  Prepare(*izeroeta == 1, i0, ns);
  if (ns == 0) return;
  if (!ConditionalPredict(w.ypred.data(), w.yobs.data(), w.varfun.data(), &g.nobs)) {
    NoExpansion(i0, ns, *iwres);
    return;
  }
  Expand(i0, ns, *iwres);
}

void modlinzfrom(int* izeroeta, int* iwres, const double* ypred, const double* yobs,
                 const double* varfun, int nobs) {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  int i0 = 0, ns = 0;
  Prepare(*izeroeta == 1, i0, ns);
  if (ns == 0) return;
  for (int j = 0; j < nobs; ++j) {
    w.ypred[j] = ypred[j];
    w.yobs[j] = yobs[j];
    w.varfun[j] = varfun[j];
  }
  g.nobs = nobs;
  Expand(i0, ns, *iwres);
}

void updatef0f1f2() {
  GlobalVariables& g = global_variables;
  const int ne = g.leneta;
  for (int k = 1; k <= ne; ++k) g.eta(k) = g.etatable(k, g.izub);
  setmainstdev_(&g.sigmalchol);
  seteta_(g.eta.data());
  if (g.idengine == 4) {
    g.term123 = g.term123fo;
  } else {
    int n = ne;
    fcnxeta(&n, g.eta.data(), &g.term123);
  }
  const int i0 = g.newsub(g.izub);
  const int i1 = g.newsub(g.izub + 1);
  if (ne < 1) return;
  for (int m = 1; m <= ne; ++m) {
    for (int k = 1; k <= ne; ++k) {
      double sum = 0;
      for (int i = i0; i < i1; ++i) sum += g.modeljacob(k, i) * g.modeljacob(m, i) * g.wtresidual(i);
      g.focehess(k, m) = sum + g.omegainv(k, m);
    }
  }
  for (int k = 1; k <= ne; ++k) {
    double sum = 0;
    for (int i = i0; i < i1; ++i)
      sum += (g.predvalue(i) - g.yobs(i)) * g.modeljacob(k, i) * g.wtresidual(i);
    g.phigradv2(k) = sum;
  }
}
