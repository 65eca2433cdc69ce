// Columns of the nonparametric likelihood matrix: every subject's
// conditional log-likelihood at one eta vector, dealt over the processes,
// and the price of a candidate point under the current dual variables.
#include <cmath>

#include "driver/EarlyStop.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/Nonparametric.h"

void llpsicol(double* point) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  setmainstdev_(&g.sigmalchol);
  settheta_(g.theta.data());
  // The objective is minus the conditional log-likelihood, plus minus the
  // log prior for the methods whose eta objective carries it: the prior is
  // added back so that the column holds the conditional log-likelihood.
  const bool withPrior = etaobjectivehasprior_() != 0;
  int ne = g.leneta, ld = g.leneta;
  int localstop = 0;
  for (int s = 1; s <= g.nsub; ++s) {
    g.izub = s;
    v.psilogcol(s) = 0;
    if (myid != s % g.numprocs) continue;
    g.nobs = g.newsub(s + 1) - g.newsub(s);
    if (g.nobs == 0) continue;
    int sub = s - 1;
    setisub_(&sub);
    seteta_(point);
    // A subject whose model cannot be evaluated at the candidate point has
    // likelihood 0 there (log -infinity): the point gets none of its weight.
    double f = 0;
    if (!TrialModelRun(s, [&] { fcneta_(&ne, point, &f); })) f = kRejectedPoint;
    if (stoprequested_()) {
      localstop = 1;
      break;
    }
    double lp = 0, logdet = 0;
    if (withPrior && ne > 0) logfnorm(&ne, point, g.omegalchol.data(), &ld, &lp, &logdet);
    v.psilogcol(s) = -f - lp;
  }
  // A request this process's watcher raised after its last subject (or in
  // a process that holds none) rides on the same sum: every process then
  // sees the shared flag after the same column.
  if (stoprequested_()) localstop = 1;
  int n = g.nsub;
  checkforstopsum(&localstop, v.psilogcol.data(), &n);
}

void fcnpriceout(int*, double* point, double* pricenew, double* psirowmaxlog) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  llpsicol(point);
  double p = 0;
  for (int i = 1; i <= g.nsub; ++i) {
    v.psicol(i) = std::exp(v.psilogcol(i) - psirowmaxlog[i - 1]);
    p += v.psicol(i) * v.dualvar(i);
  }
  *pricenew = p;
}
