// The Cholesky factor of a subject's approximate posterior covariance of its
// random effects: the inverse of the curvature of the subject's objective at
// its mode, from the factor of the quasi-Newton Hessian that the per-subject
// estimation left in cholsub on the process that owns the subject.
#include "engine/CensoredObservations.h"
#include "engine/EngineGroups.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/sampling/MStepRoutines.h"

void qncurv(int* isub, int* info) {
  GlobalVariables& g = global_variables;
  const int s = *isub, n = g.leneta, m = n * (n + 1) / 2;
  g.izub = s;
  *info = 0;
  EngineBarrier();
  g.nobs = g.newsub(s + 1) - g.newsub(s);
  if (!subjectevaluated(s)) return;
  // Only the owner's column is current: every other process contributes
  // exact zeros (a stale NaN or Inf times 0 would stay NaN), so the sum is
  // the owner's factor bit for bit.
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  if (s % procs != myid)
    for (int k = 1; k <= m; ++k) g.cholsub(k, s) = 0.0;
  int count = m;
  globalvec(&g.cholsub(1, s), &count);
  int k = 1;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) g.omegasubnew(i, j) = g.cholsub(k++, s);
  // The inverse of the Hessian L L', then its factor; a failure of either
  // leaves the subject's stored factor as it was.
  dpotri_("L", &n, g.omegasubnew.data(), &n, info, 1);
  if (*info != 0) return;
  dpotrf_("L", &n, g.omegasubnew.data(), &n, info, 1);
  if (*info != 0) return;
  ZudodLocalVariables& z = zudodlocalvariables;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) z.choleskyfactor(i, j, s) = g.omegasubnew(i, j);
}
