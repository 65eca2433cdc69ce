// First predictions, observations, variance factors and residual weights of
// every subject at the initial parameters and current etas (Gaussian fits),
// rebuilding the observation index newsub and nobstotal from the counts the
// model reports. Every process runs every subject.
#include <cstdio>
#include <string>

#include "engine/EngineFatal.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "ode/FortranFormat.h"

namespace {

// A subject that reports more observations than its arrays hold (the
// prediction run stored only as many as they hold): the run ends with a
// message naming the subject, before anything is copied.
void CheckCount(int s, int nobs, int k0) {
  GlobalVariables& g = global_variables;
  const long long room = static_cast<long long>(g.totalobsnumber) - k0 + 1;
  if (nobs <= g.nobsmax && nobs <= room) return;
  EngineCannotGoOn({fortfmt::Record()
                        .Text("initxtheta: subject ")
                        .Int(s)
                        .Text(" reports ")
                        .Int(nobs)
                        .Text(" observations, more than the arrays were sized for (")
                        .Int(nobs > g.nobsmax ? g.nobsmax : static_cast<int>(room))
                        .Text(")")});
}

}  // namespace

void initxtheta() {
  GlobalVariables& g = global_variables;
  if (allowgaussianfit_() != 1) return;
  ConditionalWork& w = conditionalwork;
  w.Fit(g.nobsmax, g.leneta, g.nsub);
  double* eta = w.etaTrial.data();
  g.newsub(1) = 1;
  g.izub = 1;
  for (int s = 1; s <= g.nsub; ++s) {
    int isub = s - 1;
    setisub_(&isub);
    if (g.newsub(s + 1) - g.newsub(s) <= 0 || g.nobstotal < g.newsub(s)) {
      g.izub = s + 1;
      continue;
    }
    for (int k = 1; k <= g.leneta; ++k) eta[k - 1] = g.etatable(k, s);
    settheta_(g.theta.data());
    setmainstdev_(&g.sigmalchol);
    seteta_(eta);
    // The initial estimates are the run's first accepted point: a subject
    // that cannot be evaluated there ends the run (every process runs every
    // subject, so every process ends alike).
    if (!ConditionalPredict(w.ypred.data(), w.yobs.data(), w.varfun.data(), &g.nobs))
      subjectfailureexit(s, "the model cannot be evaluated at the initial estimates", false);
    const int k0 = g.newsub(s);
    CheckCount(s, g.nobs, k0);
    for (int i = 0; i < g.nobs; ++i) {
      g.yobs(k0 + i) = w.yobs[i];
      g.predvalue(k0 + i) = w.ypred[i];
      g.varfun(k0 + i) = w.varfun[i];
      g.wtresidual(k0 + i) = 1.0 / (w.varfun[i] * g.sigmasq);
    }
    g.newsub(s + 1) = k0 + g.nobs;
    g.izub = s + 1;
  }
  g.nobstotal = g.newsub(g.nsub + 1) - 1;
  if (myid == 0) {
    fortfmt::Record().Write(stdout);
    fortfmt::Record().Text("Nsub from initxtheta=").Int(g.nsub).Write(stdout);
    fortfmt::Record().Text("Nobstotal = ").Int(g.nobstotal).Write(stdout);
    fortfmt::Record().Write(stdout);
  }
  EngineBarrier();
}
