// The eta objective of one subject: minus the log joint density of subject
// izub's observations and random effects at the current thetas, residual
// error and omega. In the Gaussian case it is formed here from the subject's
// predictions and leaves them, with the observations, variance factors and
// residual weights, in the shared observation arrays (the value of a subject
// with censored observations, for a method that counts them, then comes from
// the model's own likelihood); otherwise it is the model's own objective.
// Every caller evaluates it at points it may reject: where the subject's
// model cannot be evaluated the value is +infinity (the failure kept for the
// subject), and the caller decides whether that ends the run.
#include "engine/CensoredObservations.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"

namespace {

// The value of a call that could not evaluate the subject (a stop request
// during its model run): a failed trial point for every caller.
constexpr double kFailedObjective = 1e70;

// -log of the random effects' normal density under omega; 0 without random
// effects or with an unset factor (first diagonal element exactly 0).
double MinusLogPrior(int* n, double* eta) {
  GlobalVariables& g = global_variables;
  double lp = 0, logdet = 0;
  if (g.leneta > 0) {
    int ld = g.leneta;
    logfnorm(n, eta, g.omegalchol.data(), &ld, &lp, &logdet);
  }
  return -lp;
}

// The subject's predictions, observations, variance factors and residual
// weights from the prediction run into the shared observation arrays, its
// weighted residual sum of squares into zscoresub; its conditional
// log-likelihood.
double StoreObservations() {
  GlobalVariables& g = global_variables;
  ConditionalWork& w = conditionalwork;
  const int k0 = g.newsub(g.izub);
  const int m = g.nobs;
  double* yobs = &g.yobs(k0);
  double* pred = &g.predvalue(k0);
  double* vf = &g.varfun(k0);
  double* wt = &g.wtresidual(k0);
  if (g.iflagilswt != 1)
    for (int i = 0; i < m; ++i) vf[i] = w.varfun[i];
  for (int i = 0; i < m; ++i) {
    pred[i] = w.ypred[i];
    yobs[i] = w.yobs[i];
  }
  double z = 0;
  for (int i = 0; i < m; ++i) {
    wt[i] = 1.0 / (vf[i] * g.sigmasq);
    const double r = yobs[i] - pred[i];
    z += r * r * wt[i];
  }
  g.zscoresub = z;
  int nn = m;
  double lc = 0;
  sscondloglike(&nn, yobs, pred, wt, &lc);
  return lc;
}

}  // namespace

void fcnxeta(int* n, double* eta, double* f) {
  GlobalVariables& g = global_variables;
  int isub = g.izub - 1;
  setisub_(&isub);
  settheta_(g.theta.data());
  setmainstdev_(&g.sigmalchol);
  seteta_(eta);
  if (allowgaussianfit_() != 1) {
    ConditionalModelObjective(n, eta, f);
    return;
  }
  ConditionalWork& w = conditionalwork;
  w.FitObservations(g.nobsmax);
  if (!ConditionalPredict(w.ypred.data(), w.yobs.data(), w.varfun.data(), &g.nobs)) {
    // The subject cannot be evaluated at these etas: a rejected point; the
    // shared observation arrays keep what they held, and nobs the subject's
    // count rather than where the run stopped.
    g.nobs = g.newsub(g.izub + 1) - g.newsub(g.izub);
    *f = kRejectedPoint;
    return;
  }
  if (stoprequested_()) {
    *f = kFailedObjective;
    return;
  }
  double lc = 0;
  if (g.nobs > 0) lc = StoreObservations();
  if (subjectcensoredcounted(g.izub)) {
    // The closed form knows no censored observation: the model's own
    // likelihood of the subject counts them.
    censoredsubjectobjective(n, eta, f, nullptr);
    if (stoprequested_()) *f = kFailedObjective;
    return;
  }
  // Without an observation the joint density is the random effects' prior.
  *f = MinusLogPrior(n, eta) - lc;
}
