// The naive pooled engine's check of a converged end: the single moves of
// EndProbe.h. A gradient test cannot see two kinds of end that are no
// optimum.
//
// The residual deviation run to 0: under a combined error model, where the
// proportional part carries the residuals, the objective changes with the
// square of the additive deviation near 0, so its slope vanishes there
// while its curvature is negative (two compartments with both error terms
// started a hundred times too large ended at CEps 4e-6, 138 LL above the
// optimum, where 50 % of its data scale lowered -LL by 16.4; a
// two-compartment oral model with CEps started so ended at 7e-8, 59 LL
// above). Tried ten times larger, as this check once did, it showed
// nothing; the probe tries it at fractions of its data scale.
//
// A theta run to where the objective no longer depends on it: phenobarb
// with its doses in units a million times larger and tvlV started shifted
// alike ends at once on such a plateau (every prediction near 0 from an
// elimination far too fast, -LL 730.75 against 620.14), or, with tvlCl
// started shifted too, with tvlCl run to -39.2, no elimination at all
// (632.16); a two-compartment oral model (tests/models/pk2oral) from its
// residual deviation started at a hundredth ran tvlQ to 12.3, where the two
// compartments act as one (768.54 against 673.44). On a plateau -LL changes
// by no more than kNoDependence when the theta moves far one way.
//
// A point lower than the end by more than the probe's margin becomes the
// start of more iterations, at most kMaxEndRestarts times. From a plateau
// the iterations also go on from the lower of the theta back at its start
// and moved far the other way when it is not lower than the end (pk2oral on
// another data set, from tvlQ started at 5 and its residual deviation at a
// hundredth: tvlCl at -7.6, no elimination, 35 LL above the optimum); where
// they end no lower, or a plateau is still found after those restarts, the
// plateau end is the result, not converged (JudgeEnd), naming the theta.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engine/ThetaBounds.h"
#include "engines/conditional/NaivePooledRun.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// A point counts as lower when it lies below the end by more than this.
constexpr double kLowerMargin = 0.01;

// -LL of the pooled fit at the thetas given, as the iterations take it.
// After each evaluation the check asks EndProbeStopped: a stop request ends
// it at once, the value discarded and the end kept.
double PooledObjective(const std::vector<double>& theta) { return NpObjective(theta.data()); }

bool Lower(double f, double f0) { return std::isfinite(f) && f < f0 - kLowerMargin; }

// The fit's point becomes theta, of objective f.
void PutPoint(NaivePooledRun& r, const std::vector<double>& theta, double f) {
  for (int i = 1; i <= g.ntheta; ++i) g.xbestloglike(i) = g.xpls(i) = theta[(std::size_t)i - 1];
  settheta_(g.xpls.data());
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = g.xpls(i);
  if (allowgaussianfit_() == 1) {
    g.sigmalchol = g.theta(g.ntheta);
    g.sigmasq = g.sigmalchol * g.sigmalchol;
  }
  r.obj = r.objold = f;
}

// The iterations go on from theta, of objective f.
void GoOnFrom(NaivePooledRun& r, const std::vector<double>& theta, double f, const char* what) {
  NpConsole(fortfmt::Record().Text(what).Real(f).Text(" (end:").Real(r.obj).Text(")").Str());
  PutPoint(r, theta, f);
  r.iconv = 0;
  ++r.endrestarts;
}

void JudgePlateau(const EndFault& fault) {
  JudgeEnd({fault.parameter, fault.finding,
            "Start the thetas at values that suit the units of the doses and observations."});
}

// A retry from a plateau that ended no lower than the plateau's end: the
// fit ends there, not converged.
bool RetryGaveWay(NaivePooledRun& r) {
  if (r.plateauparam == 0) return false;
  const bool lower = r.iconv == 3 && ConvergedCode(g.iexitcode) && Lower(r.obj, r.plateauobj);
  r.plateauparam = 0;
  if (lower) return false;
  NpConsole(fortfmt::Record().Text("the retry from the plateau ended at -LL").Real(r.obj)
                .Text(": back to the plateau's end").Real(r.plateauobj).Str());
  PooledObjective(r.plateautheta);
  PutPoint(r, r.plateautheta, r.plateauobj);
  r.iconv = 3;
  g.iexitcode = g.itrmcdcommon = r.plateaucode;
  JudgePlateau(r.plateaufault);
  return true;
}

}  // namespace

bool NpEndGoesOn(NaivePooledRun& r) {
  StopPhaseScope phase(kStopInEndCheck);
  if (Stopped() || RetryGaveWay(r)) return false;
  if (r.iconv != 3 || !ConvergedCode(g.iexitcode)) return false;
  std::vector<double> end(g.ntheta);
  for (int i = 1; i <= g.ntheta; ++i) end[(std::size_t)i - 1] = g.xbestloglike(i);
  const double f0 = PooledObjective(end);
  if (EndProbeStopped() || !(std::fabs(f0) < 1e60)) return false;
  const bool more = r.endrestarts < kMaxEndRestarts;
  MoveProbe m;
  m.x = end;
  m.f = f0;
  m.x0 = r.starttheta;
  m.objective = [](std::vector<double>& theta) { return PooledObjective(theta); };
  m.margin = kLowerMargin;
  m.where = "naive pooled iterations";
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.stopped) return false;
  if (found.drop > 0 && more) {
    GoOnFrom(r, found.x, found.f, "one parameter moved alone: -LL");
    return true;
  }
  const bool plateau = !found.fault.finding.empty();
  if (plateau && more && std::isfinite(found.fback) && !found.back.empty()) {
    // Back at its start, or moved far the other way, even where that is
    // no lower: a retry that ends no lower gives way to this end.
    r.plateautheta = end;
    r.plateauobj = f0;
    r.plateaucode = g.iexitcode;
    r.plateauparam = found.plateau.at + 1;
    r.plateaufault = found.fault;
    GoOnFrom(r, found.back, found.fback,
             "theta on a plateau, the iterations again from it moved back: -LL");
    return true;
  }
  PooledObjective(end);
  settheta_(end.data());
  if (found.drop > 0)
    WarnSingleMoveAfterRestarts(found);
  else if (plateau)
    JudgePlateau(found.fault);
  return false;
}
