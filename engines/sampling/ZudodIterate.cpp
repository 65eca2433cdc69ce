// ZUDOD's stored iterate (what a stop request or the standard errors bring
// back) and the report of each iteration's new thetas and omega.
#include <cstdio>

#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"
#include "ode/SolverShared.h"

namespace {

// Replaces the whole vector, so one store can be refilled at each iteration; a zero or negative n
// leaves it empty.
void CopyOut(std::vector<double>& to, const double* from, long long n) {
  to.assign(from, from + (n > 0 ? n : 0));
}

// The length comes from the stored vector, so the destination must still have at least the size it
// had at the save; an empty vector changes nothing.
void CopyIn(double* to, const std::vector<double>& from) {
  for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
}

}  // namespace

void saverestorevalues(ZudodIterate* store) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  store->acclike = z.acclike;
  CopyOut(store->theta, g.theta.data(), g.ntheta);
  // The full square is kept, both triangles: 3 random effects give 9 values.
  CopyOut(store->omega, g.omega.data(), static_cast<long long>(g.leneta) * g.leneta);
  store->sigmalchol = g.sigmalchol;
  store->sigmasq = g.sigmasq;
  CopyOut(store->eta_mean2, z.eta_mean2.data(), z.eta_mean2.size());
  CopyOut(store->choleskyfactor, z.choleskyfactor.data(), z.choleskyfactor.size());
  CopyOut(store->blupllsub, g.blupllsub.data(), g.nsub);
  // engine7twostage reads this flag after a stop to choose between the normal wrap-up and the
  // start-up ending.
  store->held = true;
  store->iteration = g.loopcounter;
}

// Does not test held: a store never filled would set acclike and both sigma values to 0 while
// leaving the arrays alone. The loop counter and g.omegalchol are not brought back, and settheta_
// is not called here.
void loadrestorevalues(const ZudodIterate* store) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  z.acclike = store->acclike;
  CopyIn(g.theta.data(), store->theta);
  CopyIn(g.omega.data(), store->omega);
  g.sigmalchol = store->sigmalchol;
  g.sigmasq = store->sigmasq;
  CopyIn(z.eta_mean2.data(), store->eta_mean2);
  CopyIn(z.choleskyfactor.data(), store->choleskyfactor);
  CopyIn(g.blupllsub.data(), store->blupllsub);
}

void writenewthetaomegavalues(int* unit) {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  using fortfmt::Record;
  if (*unit == 6) WriteUnitLine(6, Record().Text("Ending iteration results").Str());
  WriteUnitLine(*unit, Record().Text("new theta values").Str());
  printtheta(g.theta.data(), unit);
  WriteUnitLine(*unit, Record().Text("new omega values").Str());
  // One record per row of the full matrix, not just a triangle.
  for (int i = 1; i <= g.leneta; ++i) {
    Record r;
    for (int j = 1; j <= g.leneta; ++j) r.Real(g.omega(i, j));
    WriteUnitLine(*unit, r.Str());
  }
  FlushUnit(*unit);
}
