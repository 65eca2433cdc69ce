// The first-order engine's check of a converged end for a theta that ran
// off to where the objective no longer depends on it, or far from a lower
// point. pk2oral on a data set of its design, from tvlCl started at 1.5 -
// ln 20: the fit ended ReturnCode 2 at -LL 603.50 with tvlV2 at -9.3 (a
// peripheral volume of 1e-4 L), 183.6 above its optimum, where short steps
// raise -LL but tvlV2 moved to 0 lowers it by 0.19. Each theta without
// bounds that lies far from its start (FarFromStart) is moved by max(1,
// |theta|) both ways. A point lower by more than kLowerMargin is where the
// iterations go on. Where -LL changes by no more than kNoDependence one way,
// the theta is tried back at its start; a lower point there is where the
// iterations go on, and otherwise the end is not converged (JudgeEnd,
// naming the theta). The first-order objective is cheap: the check costs
// two evaluations per such theta.
//
// A random effect whose standard deviation ran to far below its data scale
// there (the same fit: nlV at 1.4e-3) sits where the objective's slope in it
// vanishes, as the residual deviation's does near 0: each such one is tried
// at its data scale (RaiseVanishingRandomEffects), and a lower point is
// where the iterations go on.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/ThetaBounds.h"
#include "engine/DataScales.h"
#include "engine/TypicalSizes.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoRun.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

constexpr double kLowerMargin = 0.01;

bool Unbounded(int i) { return NoBound(g.thetalo(i)) && NoBound(g.thetahi(i)); }

double FoObjective(FoRun& r, std::vector<double> x) {
  double f = 0;
  fcnthetad2s2(&r.npack, x.data(), &f);
  return f;
}

// The iterations go on from x, of objective f: the new best point.
void GoOnFrom(FoRun& r, std::vector<double>& x, double f, const char* what) {
  if (myid == 0) fortfmt::Record().Text(what).Real(f).Text(" <").Real(r.fbestpoint).Write(stdout);
  int ieng = 0;
  putbestvecx(&f, x.data(), &r.npack, &ieng);
  for (int k = 1; k <= r.npack; ++k) g.xbestloglike(k) = g.xpls(k) = x[(std::size_t)k - 1];
  r.fbestpoint = r.fcur = f;
}

}  // namespace

bool FoLowerWithRandomEffectsRaised(FoRun& r) {
  std::vector<double> x(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  // The data scales where the fit ended, not where it started far away;
  // the fit's own are put back.
  const MeasuredDataScales own = SavedDataScales();
  ParametersFromPacked(x.data());
  MeasureDataScales();
  const double f0 = r.fbestpoint;
  double f = f0;
  const int moved = RaiseVanishingRandomEffects(
      x.data(), [f0] { return f0; },
      [&r, &f](double* y) {
        f = FoObjective(r, std::vector<double>(y, y + r.npack));
        return f;
      });
  RestoreDataScales(own);
  if (saveearlyvars.globalstop) return false;
  if (moved == 0 || !(f < f0 - kLowerMargin)) {
    ParametersFromPacked(g.xbestloglike.data());
    return false;
  }
  // The objective at x, the last one kept.
  f = FoObjective(r, x);
  GoOnFrom(r, x, f, "random effect raised to its data scale: -LL");
  return true;
}

bool FoLowerFromRunOff(FoRun& r) {
  if ((int)r.starttheta.size() < g.ntheta) return false;
  const std::vector<double> end(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  const double f0 = r.fbestpoint;
  const int last = allowgaussianfit_() == 1 ? g.ntheta - 1 : g.ntheta;
  for (int i = 1; i <= last && i <= r.npack; ++i) {
    const double x = end[(std::size_t)i - 1], x0 = r.starttheta[(std::size_t)i - 1];
    if (!Unbounded(i) || !FarFromStart(x, x0)) continue;
    const double step = std::fmax(1.0, std::fabs(x));
    for (double sign : {1.0, -1.0}) {
      std::vector<double> moved = end;
      moved[(std::size_t)i - 1] = x + sign * step;
      const double f = FoObjective(r, moved);
      if (saveearlyvars.globalstop) return false;
      if (std::isfinite(f) && f < f0 - kLowerMargin) {
        GoOnFrom(r, moved, f, "lower point far along a theta: -LL");
        return true;
      }
      if (!std::isfinite(f) || !NoDependence(f - f0)) continue;
      std::vector<double> back = end;
      back[(std::size_t)i - 1] = x0;
      const double fback = FoObjective(r, back);
      if (saveearlyvars.globalstop) return false;
      if (std::isfinite(fback) && fback < f0 - kLowerMargin) {
        GoOnFrom(r, back, fback, "theta on a plateau back at its start: -LL");
        return true;
      }
      ParametersFromPacked(g.xbestloglike.data());
      JudgeEnd({PackedParameterName(i),
                "-LL changes by no more than " + fortfmt::CText("%g", kNoDependence) +
                    " when it moves from " + fortfmt::CText("%.6g", x) + " to " +
                    fortfmt::CText("%.6g", x + sign * step) +
                    ": it ran off from " + fortfmt::CText("%.6g", x0) +
                    " at the start to where the objective no longer depends on it, and is no "
                    "lower back there",
                "Start it nearer the size the data suggest, or try another method."});
      return false;
    }
  }
  ParametersFromPacked(g.xbestloglike.data());
  return false;
}
