// ZUDOD's objective over its resampled random effects: at trial thetas, the
// sum over the subjects with observations and over each subject's nchain
// draws in samplesir of minus the log joint density of the subject's
// observations and that draw. Subjects are dealt out over the processes; each
// process fills the totals of its own subjects into a vector of zeros, the
// all-process sum gives every process the exact totals, and every process
// adds them in subject order: the same value whatever the process count.
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"

namespace {

std::vector<double> subjectTotals;

}  // namespace

void fcnefmpi(int* /*n*/, double* x, double* f) {
  GlobalVariables& g = global_variables;
  const ZudodLocalVariables& z = zudodlocalvariables;
  const int nt = g.ntheta, ne = g.leneta, ns = g.nsub, nchain = g.nchain;
  for (int i = 1; i <= nt; ++i) g.theta(i) = x[i - 1];
  settheta_(x);
  g.sigmalchol = g.theta(nt);
  setmainstdev_(&g.sigmalchol);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  if (subjectTotals.size() < static_cast<std::size_t>(ns) + 1) subjectTotals.resize(ns + 1);
  for (int i = 0; i < ns; ++i) subjectTotals[i] = 0.0;
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  int localstop = 0;
  for (int isub = 1; isub <= ns && localstop == 0; ++isub) {
    if (isub % procs != myid) continue;
    g.nobs = g.newsub(isub + 1) - g.newsub(isub);
    if (!subjectevaluated(isub)) continue;
    g.izub = isub;
    int index = isub - 1;
    setisub_(&index);
    double s = 0;
    for (long long k = static_cast<long long>(isub - 1) * nchain + 1;
         k <= static_cast<long long>(isub) * nchain; ++k) {
      for (int r = 1; r <= ne; ++r) g.eta(r) = z.samplesir(r, k);
      seteta_(g.eta.data());
      double fk = 0;
      int n = ne;
      fcnxeta(&n, g.eta.data(), &fk);
      localstop = stoprequested_();
      if (localstop != 0) break;
      s += fk;
    }
    if (localstop == 0) subjectTotals[isub - 1] = s;
  }
  int count = ns;
  checkforstopsum(&localstop, subjectTotals.data(), &count);
  *f = 0;
  if (saveearlyvars.globalstop != 0) return;
  kahansum(subjectTotals.data(), &count, f);
}
