// The naive pooled engine's check of a converged end. Where a theta has run
// to where the objective no longer depends on it, its slope is zero without
// an optimum: phenobarb with its doses in units a million times larger and
// tvlV started shifted alike ends at once on such a plateau (every
// prediction near 0 from an elimination far too fast, -LL 730.75 against
// 620.14), or, with tvlCl started shifted too, with tvlCl run to -39.2, no
// elimination at all (632.16). A gradient test calls both converged. At an
// optimum -LL rises when a theta moves far either way; on a plateau it stays
// where it is one way. Each theta without bounds (the residual deviation
// aside) is moved by max(1, |theta|) both ways; where -LL does not change
// one way, the fit ends with kStalledExitCode and a warning.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserStall.h"
#include "engine/ThetaBounds.h"
#include "engines/conditional/NaivePooledRun.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// A change of -LL below this share of it (at least 1) counts as none.
constexpr double kFlatShare = 1e-7;

// -LL of the pooled fit at the thetas given, as the iterations take it.
double PooledObjective(std::vector<double> theta) {
  const int lensigma = g.lensigma;
  g.lensigma = 0;
  double f = 0;
  fcntheta1_(&g.ntheta, theta.data(), &f);
  g.lensigma = lensigma;
  return f;
}

bool Bounded(int i) { return !nobound(g.thetalo(i)) || !nobound(g.thetahi(i)); }

}  // namespace

void NpCheckPlateau(NaivePooledRun& r) {
  if (r.iconv != 3 || g.iexitcode < 1 || g.iexitcode > 3) return;
  std::vector<double> end(g.ntheta);
  for (int i = 1; i <= g.ntheta; ++i) end[(std::size_t)i - 1] = g.xbestloglike(i);
  const double f0 = PooledObjective(end);
  if (!(std::fabs(f0) < 1e60)) return;
  const double flat = kFlatShare * std::fmax(std::fabs(f0), 1.0);
  const int last = allowgaussianfit_() == 1 ? g.ntheta - 1 : g.ntheta;
  int found = 0;
  double moved = 0;
  for (int i = 1; i <= last && found == 0; ++i) {
    if (Bounded(i)) continue;
    const double step = std::fmax(1.0, std::fabs(end[(std::size_t)i - 1]));
    for (double sign : {1.0, -1.0}) {
      std::vector<double> x = end;
      x[(std::size_t)i - 1] += sign * step;
      const double f = PooledObjective(x);
      if (saveearlyvars.globalstop) return;
      if (std::isfinite(f) && std::fabs(f - f0) <= flat) {
        found = i;
        moved = x[(std::size_t)i - 1];
        break;
      }
    }
  }
  PooledObjective(end);
  settheta_(end.data());
  if (found == 0) return;
  g.iexitcode = kStalledExitCode;
  g.itrmcdcommon = kStalledExitCode;
  EngineWarning("The estimation did not converge (ReturnCode = " +
                std::to_string(kStalledExitCode) + "): -LL does not change when theta[" +
                std::to_string(found - 1) + "] moves from " +
                fortfmt::CText("%.6g", end[(std::size_t)found - 1]) + " to " +
                fortfmt::CText("%.6g", moved) +
                ": the estimates sit where the objective no longer depends on it (as where "
                "every prediction is near 0, or a rate runs to 0), not at an optimum. Start "
                "the thetas at values that suit the units of the doses and observations.");
}
