// Variance inflation factors of the naive pooled fit: the weighted Jacobian
// of every prediction by the structural thetas, the inverse of its
// Gauss-Newton information matrix (the factors), the linearised covariance
// of the thetas, their standard errors and those of every prediction; and
// the linearised standard errors as the fallback for requested ones that
// failed.
#include <cmath>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineMpi.h"
#include "engine/Lapack.h"
#include "engine/StopRequest.h"
#include "engines/conditional/NaivePooledRun.h"
#include "engines/conditional/VarianceInflationReports.h"

namespace {

GlobalVariables& g = global_variables;

// Whether the last varinflationfac made the linearised covariance.
bool covariancemade = false;

struct VinfWork {
  std::vector<int> maskstruct, indexstruct;
  std::vector<double> testl1norm, sevarinf;
  int nstruct = 0;
};

bool StopPending() { return saveearlyvars.globalstop || saveearlyvars.stopforwritecheck; }

// No standard errors are to be made: none were asked for, a stop is
// pending, or an estimate at a bound voided them (stderrbound, warned
// "Standard errors were not computed"): the linearised model's would be
// those of a point that is not an optimum as well, so they neither stand in
// for the voided ones nor go to the log, std_errors.asc or the predictions'.
bool NoStandardErrors() {
  return g.iflagstderr == 0 || StopPending() || g.stderrbound != 0;
}

// Divides (weighted) or multiplies back the Jacobian by sqrt(varfun).
void WeightJacobian(bool weight, std::vector<double>* l1) {
  for (int k = 1; k <= g.nobstotal; ++k) {
    const double s = std::sqrt(g.varfun(k));
    for (int i = 1; i <= g.ntheta - 1; ++i) {
      g.modeljacob(i, k) = weight ? g.modeljacob(i, k) / s : g.modeljacob(i, k) * s;
      if (l1) (*l1)[(std::size_t)i] += std::fabs(g.modeljacob(i, k));
    }
  }
}

void SelectStructural(VinfWork& w) {
  w.nstruct = 0;
  for (int i = 1; i <= g.ntheta - 1; ++i) {
    if (w.testl1norm[(std::size_t)i] <= 1e-10) {
      w.maskstruct[(std::size_t)i] = 0;
    } else {
      w.indexstruct[(std::size_t)++w.nstruct] = i;
    }
  }
}

// The reduced information matrix in the leading nstruct block of h, and its
// inverse; the factorisation status (-1 for a value that is not good).
int InvertInformation(VinfWork& w) {
  for (int i = 1; i <= g.ntheta - 1; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0;
      for (int k = 1; k <= g.nobstotal; ++k) s += g.modeljacob(i, k) * g.modeljacob(j, k);
      g.h(i, j) = g.h(j, i) = s;
    }
  int info = 0;
  for (int a = 1; a <= w.nstruct; ++a)
    for (int b = 1; b <= w.nstruct; ++b) {
      double v = g.h(w.indexstruct[(std::size_t)b], w.indexstruct[(std::size_t)a]);
      g.h(b, a) = v;
      if (isgoodr8(&v) != 1) info = -1;
    }
  if (info != 0) return info;
  const int n = w.nstruct, ld = g.hessiandimension;
  dpotrf_("L", &n, g.h.data(), &ld, &info, 1);
  if (info != 0) return info;
  int ignored = 0;
  dpotri_("L", &n, g.h.data(), &ld, &ignored, 1);
  for (int a = 1; a <= n; ++a)
    for (int b = a + 1; b <= n; ++b) g.h(a, b) = g.h(b, a);
  return 0;
}

void FillFactors(VinfWork& w, double sigma) {
  const int np = g.npackglobal;
  std::vector<int> c((std::size_t)g.ntheta + 1, 0);
  for (int i = 1; i <= g.ntheta - 1; ++i) c[(std::size_t)i] = c[(std::size_t)i - 1] + w.maskstruct[(std::size_t)i];
  int p = 0;
  for (int i = 1; i <= g.ntheta - 1; ++i) {
    w.sevarinf[(std::size_t)i] = 0;
    for (int j = 1; j <= i; ++j) {
      ++p;
      g.vinf(p) = 0;
      if (!w.maskstruct[(std::size_t)i] || !w.maskstruct[(std::size_t)j]) continue;
      g.vinf(p) = g.h(c[(std::size_t)i], c[(std::size_t)j]);
      const double cov = g.vinf(p) * sigma * sigma;
      g.stderrtable_vinf((long long)(j - 1) * np + i) = cov;
      g.stderrtable_vinf((long long)(i - 1) * np + j) = cov;
      if (j == i) w.sevarinf[(std::size_t)i] = std::sqrt(g.vinf(p)) * sigma;
    }
  }
}

// Standard errors of the residual deviations (1 / sqrt(2 n) relative to
// their value, n their observation count) beside those of the structural
// thetas; their squares go to the diagonal of the linearised covariance.
void ResidualStandardErrors(VinfWork& w, std::vector<double>& rse) {
  const int m0 = g.ntheta - standarderrorvariables.stddevnum;
  const int np = g.npackglobal;
  for (int i = 1; i <= g.ntheta; ++i) {
    double& se = w.sevarinf[(std::size_t)i];
    if (i <= m0) {
      rse[(std::size_t)i] = g.theta(i) != 0 ? std::fabs(se / g.theta(i)) : 0.0;
      continue;
    }
    const int r = i - m0;
    const StandardErrorVariables& sev = standarderrorvariables;
    const int n = r <= sev.stddevobsnum.size() ? sev.stddevobsnum(r) : 0;
    // Without observations of this deviation nothing can be said of it.
    rse[(std::size_t)i] = n > 0 ? 1.0 / std::sqrt(2.0 * n) : 0.0;
    se = std::fabs(g.theta(i)) * rse[(std::size_t)i];
    g.stderrtable_vinf((long long)(i - 1) * np + i) = se * se;
  }
}

void PredictionStandardErrors(const VinfWork& w, double sigma) {
  for (int k = 1; k <= g.nobstotal; ++k) {
    double s = 0;
    for (int a = 1; a <= w.nstruct; ++a)
      for (int b = 1; b <= w.nstruct; ++b)
        s += g.h(a, b) * g.modeljacob(w.indexstruct[(std::size_t)a], k) *
             g.modeljacob(w.indexstruct[(std::size_t)b], k);
    g.predse(k) = std::sqrt(sigma * sigma * s);
  }
}

}  // namespace

void varinflationfac() {
  covariancemade = false;
  const std::size_t np = (std::size_t)g.npackglobal + 1;
  VinfWork w;
  w.maskstruct.assign(np > (std::size_t)g.ntheta + 1 ? np : (std::size_t)g.ntheta + 1, 1);
  w.indexstruct.assign(w.maskstruct.size(), 0);
  w.testl1norm.assign(w.maskstruct.size(), 0.0);
  w.sevarinf.assign(w.maskstruct.size(), 0.0);
  for (int i = 1; i <= g.ntheta - 1; ++i) g.vinf(i) = -1e100;
  const double sigma = g.theta(g.ntheta);
  VinfReportFlags();

  settheta_(g.theta.data());
  vinfobscount.assign((std::size_t)standarderrorvariables.stddevnum, 0);
  // Every process linearises every subject; a stop request seen by any of
  // them ends the factors in all (the runs after it are cut short).
  int localstop = 0;
  for (int s = 1; s <= g.nsub && !localstop; ++s) {
    modlintheta(&s);
    localstop = stoprequested_();
  }
  checkforstop(&localstop);
  if (Stopped()) return;
  // Each residual deviation's observation count, for its 1 / sqrt(2 n).
  StandardErrorVariables& se = standarderrorvariables;
  for (int r = 1; r <= se.stddevnum && r <= se.stddevobsnum.size(); ++r)
    se.stddevobsnum(r) = vinfobscount[(std::size_t)r - 1];

  WeightJacobian(true, &w.testl1norm);
  SelectStructural(w);
  if (g.nobstotal == 0) {
    VinfReportNoObservations();
    return;
  }
  const int info = InvertInformation(w);
  if (info != 0) {
    VinfReportCholeskyFailed(info);
    for (int k = 1; k <= g.nobstotal; ++k) g.predse(k) = 0;
    return;
  }
  FillFactors(w, sigma);
  covariancemade = true;
  VinfReportFactors();
  if (NoStandardErrors()) return;

  std::vector<double> rse(w.sevarinf.size(), 0.0);
  ResidualStandardErrors(w, rse);
  VinfReportStandardErrors(w.sevarinf, rse);
  WeightJacobian(false, nullptr);
  PredictionStandardErrors(w, sigma);
  EngineBarrier();
}

void varianceinflationfactornp(int* npack, double* stderrtable) {
  if (allowgaussianfit_() != 1) return;
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = g.xbestloglike(i);
  settheta_(g.theta.data());
  double f = 0;
  fcntheta1_(&g.ntheta, g.xbestloglike.data(), &f);
  varinflationfac();
  if (Stopped()) return;
  VinfReportConsoleDiagonal();

  // The fallback stands in for requested standard errors that failed, never
  // with a covariance that was not made.
  if (NoStandardErrors() || !covariancemade) return;
  const long long q = (long long)*npack * *npack;
  int block = -1;
  const char* kind = "";
  const int sc = standarderrorvariables.infoscore;
  switch (g.iflagwhichstderr) {
    case 0: if (g.infohess != 0) { block = 0; kind = "Hessian"; } break;
    case 1: case 3:
      if (g.infohess != 0 || sc != 0) { block = 1; kind = "Sandwich"; }
      break;
    case 2: if (sc != 0) { block = 2; kind = "Score"; } break;
    default: break;
  }
  if (block < 0) return;
  for (long long k = 0; k < q; ++k) stderrtable[block * q + k] = g.stderrtable_vinf(k + 1);
  writeinfofail(kind);
}
