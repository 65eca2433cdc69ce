// The conditional engines' check of their random effects at the end of a
// fit (FreshModes.h).
#include "engines/conditional/FreshModes.h"

#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

// Every subject's etas searched from its current etas and from zero, the
// lower mode by the eta objective kept: the pass's total in f. False after a
// stop request.
bool FreshPass(double* f) {
  int mode = 1;
  estblupsvariables.freshsearch = 1;
  estblups(&mode, f);
  estblupsvariables.freshsearch = 0;
  return saveearlyvars.globalstop == 0;
}

// The etas of a fresh pass settled at the packed point x by passes from the
// previous pass's etas until two totals agree within 0.001: the objective
// there in f, stored as the best point when it is the best so far. False
// after a stop request.
bool Settle(int npack, double* x, double* f) {
  EtaStabilisation etas;
  if (!StabiliseEtas(true, &etas)) return false;
  *f = etas.last;
  int engine = 0;
  putbestvecx(f, x, &npack, &engine);
  return true;
}

}  // namespace

double FreshModesDrop(int npack) {
  std::vector<double> x(npack + 1);
  double best = 0, f = 0;
  getbestvecx(&best, x.data(), &npack);
  ParametersFromPacked(x.data());
  if (!FreshPass(&f)) return 0;
  // A pass whose total lies no lower than the best found no lower mode: the
  // best point and its etas stand, and nothing needs settling (the check
  // then costs one pass over the subjects).
  const bool lower = f < best - kFreshModesMargin;
  if (lower && !Settle(npack, x.data(), &f)) return 0;
  if (saveearlyvars.globalstop != 0) return 0;
  const double drop = lower ? best - f : 0;
  if (myid == 0)
    fortfmt::Record().Text("-LL with every subject's etas searched afresh: ").Real(f)
        .Text(" (best ").Real(best).Text(")").Write(stdout);
  if (drop > kFreshModesMargin) return drop;
  getbestvecx(&best, x.data(), &npack);
  ParametersFromPacked(x.data());
  return 0;
}
