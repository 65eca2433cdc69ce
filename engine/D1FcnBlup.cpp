// Value and analytic gradient in the random effects of subject izub's eta
// objective: minus the log of the joint density of its observations and
// etas. With the Gaussian fit the residual part is built here from the
// model's predictions and their eta derivatives; otherwise, and for a
// subject whose censored observations the method counts, the model supplies
// both.
#include <cmath>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"

namespace {

// Prediction arrays of one subject, kept between calls: the eta objective
// runs for every subject at every trial point and allocates nothing once the
// largest subject has been seen.
struct PredictionWork {
  std::vector<double> x, lastDose, ypred, yobs, varfun, dy, ds, dll, gprior;
  std::vector<int> whichDose, whichReset, whichObs;
  void Fit(std::size_t nobs, std::size_t neta) {
    const std::size_t m = nobs > 0 ? nobs : 1;
    for (auto* v : {&x, &lastDose, &ypred, &yobs, &varfun})
      if (v->size() < m) v->resize(m);
    for (auto* v : {&whichDose, &whichReset, &whichObs})
      if (v->size() < m) v->resize(m);
    for (auto* v : {&dy, &ds})
      if (v->size() < m * neta) v->resize(m * neta);
    for (auto* v : {&dll, &gprior})
      if (v->size() < neta + 1) v->resize(neta + 1);
  }
};

PredictionWork work;

}  // namespace

void d1fcnblup(int* n, double* eta, double* f, double* g) {
  GlobalVariables& gv = global_variables;
  int isub = gv.izub - 1;
  setisub_(&isub);
  settheta_(gv.theta.data());
  setmainstdev_(&gv.sigmalchol);
  seteta_(eta);
  gv.nobs = 0;
  // Etas at which the subject's model cannot be evaluated are a rejected
  // point of the minimiser: value +infinity, gradient not a number.
  auto rejected = [&] {
    gv.nobs = gv.newsub(gv.izub + 1) - gv.newsub(gv.izub);
    *f = kRejectedPoint;
    for (int i = 0; i < *n; ++i) g[i] = std::nan("");
  };
  if (allowgaussianfit_() != 1) {
    if (!TrialModelRun(gv.izub, [&] { fcndfdeta_(n, eta, f, g); })) rejected();
    return;
  }
  // Censored observations that the method counts: the model's likelihood,
  // as the eta objective takes it.
  if (subjectcensoredcounted(gv.izub)) {
    censoredsubjectobjective(n, eta, f, g);
    return;
  }
  const int ne = gv.leneta;
  work.Fit(static_cast<std::size_t>(gv.nobsmax), static_cast<std::size_t>(ne));
  const bool ran = TrialModelRun(gv.izub, [&] {
    newgetpred_(work.x.data(), work.lastDose.data(), work.whichDose.data(),
                work.whichReset.data(), work.ypred.data(), work.yobs.data(),
                work.varfun.data(), work.dy.data(), work.ds.data(), work.whichObs.data(),
                &gv.nobs);
  });
  if (!ran) return rejected();
  if (stoprequested_()) return;
  const double sigma = gv.theta(gv.ntheta);
  double ll = 0;
  double* dll = work.dll.data();
  for (int i = 0; i < *n; ++i) dll[i] = 0;
  for (int k = 0; k < gv.nobs; ++k) {
    const double sd = std::sqrt(work.varfun[k]) * sigma;
    const double var = sd * sd;
    const double r = work.yobs[k] - work.ypred[k];
    ll -= 0.5 * (std::log(var) + LN_2PI + r * r / var);
    for (int i = 0; i < *n; ++i) {
      const double dsd = work.ds[k * ne + i] * sigma;
      dll[i] += (r / var) * work.dy[k * ne + i] - dsd / sd + dsd * r * r / (sd * sd * sd);
    }
  }
  double prior = 0, logdet = 0;
  int ld = ne;
  logfnorm(n, eta, gv.omegalchol.data(), &ld, &prior, &logdet);
  *f = -(prior + ll);
  double* gprior = work.gprior.data();
  logfnormgrad(n, eta, gv.omegalchol.data(), &ld, gprior);
  for (int i = 0; i < *n; ++i) g[i] = gprior[i] - dll[i];
}
