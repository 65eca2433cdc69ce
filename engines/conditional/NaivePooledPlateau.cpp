// The naive pooled engine's check of a converged end. A gradient test
// cannot see two kinds of end that are no optimum.
//
// The residual deviation run to 0: under a combined error model, where the
// proportional part carries the residuals, the objective changes with the
// square of the additive deviation near 0, so its slope vanishes there (a
// two-compartment oral model with that deviation started a hundred times
// too large ended at 7e-8, 59 LL above its optimum, while 0.2 lowered -LL by
// 21.6). The deviation is tried kResidualRaise times larger, as method 4
// does.
//
// A theta run to where the objective no longer depends on it: phenobarb
// with its doses in units a million times larger and tvlV started shifted
// alike ends at once on such a plateau (every prediction near 0 from an
// elimination far too fast, -LL 730.75 against 620.14), or, with tvlCl
// started shifted too, with tvlCl run to -39.2, no elimination at all
// (632.16); a two-compartment oral model (tests/models/pk2oral) from its
// residual deviation started at a hundredth ran tvlQ to 12.3, where the two
// compartments act as one (768.54 against 673.44). At an optimum -LL rises
// when a theta moves far either way; on a plateau it changes by no more
// than kNoDependence one way. Each theta without bounds (the residual
// deviation aside) is moved by max(1, |theta|) both ways; on a plateau the
// theta is tried back at its start and at the point the other way.
//
// A point lower than the end by more than kLowerMargin becomes the start of
// more iterations, at most kMaxEndRestarts times. From a plateau the
// iterations also go on from the lower of the two points moved back when it
// is not lower than the end (pk2oral on another data set, from tvlQ started
// at 5 and its residual deviation at a hundredth: tvlCl at -7.6, no
// elimination, 35 LL above the optimum); where they end no lower, or a
// plateau is still found after those restarts, the plateau end is the
// result, not converged (JudgeEnd), naming the theta.
#include <cmath>
#include <string>
#include <vector>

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

// How much larger the residual deviation is tried.
constexpr double kResidualRaise = 10.0;
// A point counts as lower when it lies below the end by more than this.
constexpr double kLowerMargin = 0.01;

// -LL of the pooled fit at the thetas given, as the iterations take it.
// After each evaluation the check asks EndProbeStopped: a stop request ends
// it at once, the value discarded and the end kept.
double PooledObjective(const std::vector<double>& theta) { return NpObjective(theta.data()); }

bool Bounded(int i) { return !nobound(g.thetalo(i)) || !nobound(g.thetahi(i)); }

bool Lower(double f, double f0) { return std::isfinite(f) && f < f0 - kLowerMargin; }

// A theta on a plateau: its number (from 1; 0 for none), its end value and
// the value one step away at which -LL hardly changed, and the point the
// other way with its -LL.
struct Plateau {
  int theta = 0;
  double at = 0, flat = 0;
  std::vector<double> other;
  double fother = 0;
};

Plateau FindPlateau(const std::vector<double>& end, double f0) {
  Plateau p;
  const int last = allowgaussianfit_() == 1 ? g.ntheta - 1 : g.ntheta;
  for (int i = 1; i <= last; ++i) {
    if (Bounded(i)) continue;
    const double x0 = end[(std::size_t)i - 1], step = std::fmax(1.0, std::fabs(x0));
    double fmoved[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      std::vector<double> x = end;
      x[(std::size_t)i - 1] += (k == 0 ? 1.0 : -1.0) * step;
      fmoved[k] = PooledObjective(x);
      if (EndProbeStopped()) return Plateau();
    }
    for (int k = 0; k < 2; ++k) {
      if (!std::isfinite(fmoved[k]) || !NoDependence(fmoved[k] - f0)) continue;
      p.theta = i;
      p.at = x0;
      p.flat = x0 + (k == 0 ? 1.0 : -1.0) * step;
      p.other = end;
      p.other[(std::size_t)i - 1] = x0 - (k == 0 ? 1.0 : -1.0) * step;
      p.fother = fmoved[1 - k];
      return p;
    }
  }
  return p;
}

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

std::string PlateauFinding(const Plateau& p) {
  return "-LL changes by no more than " + fortfmt::CText("%g", kNoDependence) +
         " when it moves from " + fortfmt::CText("%.6g", p.at) + " to " +
         fortfmt::CText("%.6g", p.flat) +
         ": it sits where the objective no longer depends on it (as where every prediction is "
         "near 0, or a rate runs to 0)";
}

void JudgePlateau(int theta, const std::string& finding) {
  JudgeEnd({PackedParameterName(theta), finding,
            "Start the thetas at values that suit the units of the doses and observations."});
}

// A retry from a plateau that ended no lower than the plateau's end: the
// fit ends there, not converged.
bool RetryGaveWay(NaivePooledRun& r) {
  if (r.plateauparam == 0) return false;
  const bool lower = r.iconv == 3 && ConvergedCode(g.iexitcode) && Lower(r.obj, r.plateauobj);
  const int theta = r.plateauparam;
  r.plateauparam = 0;
  if (lower) return false;
  NpConsole(fortfmt::Record().Text("the retry from the plateau ended at -LL").Real(r.obj)
                .Text(": back to the plateau's end").Real(r.plateauobj).Str());
  PooledObjective(r.plateautheta);
  PutPoint(r, r.plateautheta, r.plateauobj);
  r.iconv = 3;
  g.iexitcode = g.itrmcdcommon = r.plateaucode;
  JudgePlateau(theta, r.plateaufinding);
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

  // The residual deviation tried larger.
  const int n = g.ntheta;
  if (allowgaussianfit_() == 1 && !nobound(g.thetalo(n))) {
    std::vector<double> x = end;
    x[(std::size_t)n - 1] = g.thetalo(n) + (end[(std::size_t)n - 1] - g.thetalo(n)) * kResidualRaise;
    const double f = PooledObjective(x);
    if (EndProbeStopped()) return false;
    if (Lower(f, f0) && more) {
      GoOnFrom(r, x, f, "residual deviation raised: -LL");
      return true;
    }
    if (Lower(f, f0)) {
      PooledObjective(end);
      settheta_(end.data());
      JudgeEnd({PackedParameterName(n),
                "after " + std::to_string(kMaxEndRestarts) +
                    " restarts from lower points, the residual deviation tried ten times "
                    "larger still fitted better (-LL " + fortfmt::CText("%.6g", f) +
                    " against " + fortfmt::CText("%.6g", f0) + ")",
                "Start again with the residual deviation nearer the size of the residuals."});
      return false;
    }
  }

  const Plateau p = FindPlateau(end, f0);
  if (Stopped()) return false;
  if (p.theta > 0 && more) {
    // Back at its start, the other thetas where they ended; else a step the
    // other way.
    std::vector<double> back = end;
    back[(std::size_t)p.theta - 1] = r.starttheta[(std::size_t)p.theta - 1];
    const double fback = back == end ? f0 : PooledObjective(back);
    if (EndProbeStopped()) return false;
    const bool atstart = std::isfinite(fback) && !(fback > p.fother);
    const std::vector<double>& from = atstart ? back : p.other;
    const double ffrom = atstart ? fback : p.fother;
    if (Lower(ffrom, f0)) {
      GoOnFrom(r, from, ffrom, "theta on a plateau, moved back: -LL");
      return true;
    }
    if (std::isfinite(ffrom)) {
      r.plateautheta = end;
      r.plateauobj = f0;
      r.plateaucode = g.iexitcode;
      r.plateauparam = p.theta;
      r.plateaufinding = PlateauFinding(p);
      GoOnFrom(r, from, ffrom, "theta on a plateau, the iterations again from it moved back: -LL");
      return true;
    }
  }
  PooledObjective(end);
  settheta_(end.data());
  if (p.theta == 0) return false;
  JudgePlateau(p.theta, PlateauFinding(p));
  return false;
}
