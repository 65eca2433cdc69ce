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

bool SettleFreshModes(int npack, double* x, double* f) {
  ParametersFromPacked(x);
  int mode = 1;
  double first = 0;
  estblupsvariables.freshsearch = 1;
  estblups(&mode, &first);
  estblupsvariables.freshsearch = 0;
  if (saveearlyvars.globalstop != 0) return false;
  EtaStabilisation etas;
  if (!StabiliseEtas(true, &etas)) return false;
  *f = etas.last;
  int engine = 0;
  putbestvecx(f, x, &npack, &engine);
  return true;
}

double FreshModesDrop(int npack) {
  std::vector<double> x(npack + 1);
  double best = 0, f = 0;
  getbestvecx(&best, x.data(), &npack);
  if (!SettleFreshModes(npack, x.data(), &f)) return 0;
  const double drop = best - f;
  if (myid == 0)
    fortfmt::Record().Text("-LL with every subject's etas searched afresh: ").Real(f)
        .Text(" (best ").Real(best).Text(")").Write(stdout);
  if (drop > kFreshModesMargin) return drop;
  getbestvecx(&best, x.data(), &npack);
  ParametersFromPacked(x.data());
  return 0;
}
