// The gradient test of the Lindstrom-Bates engine's direct minimisation at
// its end. Its minimiser ends with code 2 when two steps in a row each lower
// the objective by no more than 0.001, or when a step is too short to move
// the estimates, and with code 3 when its line search finds no lower point:
// none of these tests the gradient. On ivwt.csv with the residual deviation
// started at a hundredth, a poor quasi-Newton Hessian took steps that
// gained nothing while dlCldlWT stood at 0.438 against the optimum's 0.625
// (0.33 -LL short, the scaled gradient 1.35e-3 against its tolerance of
// 2e-4); started from that end, the minimiser stays there.
//
// The forward differences of an objective whose etas are re-estimated at
// every point carry a bias of half their step times the curvature, so at a
// sound end (theoph: a scaled gradient of 2.5e-3) the gradient alone would
// call an optimum not converged. So the parameter whose entry of the
// minimiser's last gradient promises most (|g| times its typical size) gets
// a central difference at the best point, which gives its slope and its
// curvature; the end passes when the Newton step along it promises to lower
// -LL by no more than kEndGain (theoph's end: 1e-4; ivwt's: 0.25, in
// dlCldlWT). Where it promises more, the parameter is moved alone to where
// that step puts it (then a half and a quarter of the way); a point lower by
// more than kEndGain becomes the best, and the direct minimisation goes on
// from it; none lower means the end is no optimum. Two evaluations of the
// objective at a sound end: a central difference in every parameter cost
// theoph's fit a fifth more work.
//
// A theta that ran far from its start may have run off to where the
// objective no longer depends on it (an EC50 far above every concentration,
// a rate at e^40), where its slope is 0 without an optimum. Each theta far
// from its start (FarFromStart) is moved by max(1, its size) both ways; where -LL changes by
// no more than kNoDependence one way, it is tried back at its start, and
// otherwise the end is no optimum.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// The most -LL that the Newton step along the parameter may promise at an
// end that passes, and the least fall that a point along it must give to
// count as lower: far above what noise promises (the noise over the
// curvature, a small fraction of the noise itself), well below a fit's
// tolerance of 0.05.
constexpr double kEndGain = 0.01;
// The shares of the Newton step at which a lower point is sought where the
// curvature was measured; where it was lost in the noise, the step is the
// shortest the slope allows, and it is doubled while -LL falls, up to the
// parameter's own size.
constexpr double kProbeShares[] = {1.0, 0.5, 0.25};
constexpr int kMaxDoublings = 5;

void Console(const fortfmt::Record& r) {
  if (myid == 0) r.Write(stdout);
}

// The objective at y (the minimiser's coordinates), from the best point's
// etas.
double ObjectiveAt(int n, const std::vector<double>& y) {
  std::vector<double> u = y;
  resetetatable();
  double f = 0;
  minimiser::Evaluate(fcnlaglthetad2y, &n, u.data(), &f);
  return f;
}

// y becomes the best point, of objective f.
void StoreAsBest(int n, const std::vector<double>& y, double f) {
  int nt = g.ntheta, engine = 0;
  std::vector<double> u = y, x = y;
  boundmapinv(&nt, x.data(), u.data());
  putbestvecx(&f, x.data(), &n, &engine);
}

void RestoreBest(int n) {
  std::vector<double> x(n + 1);
  double best = 0;
  getbestvecx(&best, x.data(), &n);
  ParametersFromPacked(x.data());
}

// Packed thetas (model coordinates) in the minimiser's coordinates.
std::vector<double> MinimiserCoordinates(int n, const double* x) {
  int nt = g.ntheta;
  std::vector<double> xx(x, x + n), y(x, x + n);
  boundmap(&nt, xx.data(), y.data());
  return y;
}

struct Probe {
  int n = 0;
  std::vector<double> ybest;
  double best = 0, noise = 0;
};

// Along parameter i, from the best point, by step (at most size): the
// shares of the step tried in turn, or, where the curvature is not known,
// the step doubled while -LL falls; the lowest point, when lower than the
// best by more than kEndGain, becomes the best. The fall (0 for none).
double LowerAlong(const Probe& p, int i, double step, double size, bool curved) {
  std::vector<double> y = p.ybest, lowest;
  double flowest = p.best;
  auto tryAt = [&](double move) {
    y[i] = p.ybest[i] + move;
    const double f = ObjectiveAt(p.n, y);
    if (!std::isfinite(f) || !(f < flowest)) return false;
    flowest = f;
    lowest = y;
    return true;
  };
  if (curved) {
    for (double share : kProbeShares) {
      if (tryAt(share * step) && flowest < p.best - kEndGain) break;
      if (saveearlyvars.globalstop) return 0;
    }
  } else {
    for (int k = 0; k <= kMaxDoublings && std::fabs(step) <= size; ++k, step *= 2) {
      if (!tryAt(step) || saveearlyvars.globalstop) break;
    }
  }
  if (saveearlyvars.globalstop || !(flowest < p.best - kEndGain)) return 0;
  StoreAsBest(p.n, lowest, flowest);
  Console(fortfmt::Record().Text("lower point along ").Text(PackedParameterName(i + 1))
              .Text(": -LL").Real(flowest).Text(" <").Real(p.best));
  return p.best - flowest;
}

// The slope test along the parameter whose entry of the minimiser's last
// gradient promises most.
FoceEndTest SlopeTest(const Probe& p) {
  FoceEndTest t;
  const int n = p.n;
  const LaglEngineVariables& lv = laglenginevariables;
  int worst = -1;
  double most = 0;
  for (int i = 0; i < n; ++i) {
    const double promise =
        std::fabs(lv.gplslagl(i + 1)) * minimiser::MaxMag(p.ybest[i], g.typyzed(i + 1));
    if (promise > most) {
      most = promise;
      worst = i;
    }
  }
  if (worst < 0) return t;
  const double size = minimiser::MaxMag(p.ybest[worst], g.typyzed(worst + 1));
  const double rnoise = minimiser::RelativeNoise(g.ndigitlagl);
  const double h = std::pow(rnoise, 1.0 / 3.0) * size;
  std::vector<double> y = p.ybest;
  y[worst] += h;
  const double fplus = ObjectiveAt(n, y);
  if (saveearlyvars.globalstop) return t;
  y[worst] = p.ybest[worst] - h;
  const double fminus = ObjectiveAt(n, y);
  if (saveearlyvars.globalstop || !std::isfinite(fplus) || !std::isfinite(fminus)) return t;
  const double slope = (fplus - fminus) / (2 * h);
  // The curvature, at least the largest that the noise can hide.
  const double second = fplus + fminus - 2 * p.best;
  const double floor = gradientsteps::kAboveNoise * p.noise;
  const bool curved = second > floor;
  const double curvature = std::fmax(second, floor) / (h * h);
  const double gain = slope * slope / (2 * curvature);
  Console(fortfmt::Record().Text("end of the direct minimisation: slope along ")
              .Text(PackedParameterName(worst + 1)).Real(slope).Text(" Newton fall").Real(gain));
  if (!(gain > kEndGain)) return t;
  double step = -slope / curvature;
  if (std::fabs(step) > size) step = step > 0 ? size : -size;
  t.drop = LowerAlong(p, worst, step, size, curved);
  if (t.drop > 0 || saveearlyvars.globalstop) return t;
  t.fault.parameter = PackedParameterName(worst + 1);
  t.fault.finding = "at the end of its direct minimisation the slope along it by central "
                    "differences still promised a fall of -LL of " +
                    fortfmt::CText("%.4g", gain) + ", but no point lower by " +
                    fortfmt::CText("%g", kEndGain) + " was found along it";
  return t;
}

// The thetas far from their start, each moved both ways to find a plateau.
FoceEndTest RunOffTest(const Probe& p, const std::vector<double>& theta0) {
  FoceEndTest t;
  if ((int)theta0.size() < g.ntheta) return t;
  const std::vector<double> y0 = MinimiserCoordinates(g.ntheta, theta0.data());
  for (int i = 0; i < g.ntheta && i < p.n; ++i) {
    if (!FarFromStart(p.ybest[i], y0[i])) continue;
    const double step = std::fmax(1.0, std::fabs(p.ybest[i]));
    for (double sign : {1.0, -1.0}) {
      std::vector<double> y = p.ybest;
      y[i] += sign * step;
      const double f = ObjectiveAt(p.n, y);
      if (saveearlyvars.globalstop) return t;
      if (!std::isfinite(f) || !NoDependence(f - p.best)) continue;
      std::vector<double> back = p.ybest;
      back[i] = y0[i];
      const double fback = ObjectiveAt(p.n, back);
      if (saveearlyvars.globalstop) return t;
      if (std::isfinite(fback) && fback < p.best - kEndGain) {
        StoreAsBest(p.n, back, fback);
        Console(fortfmt::Record().Text("theta on a plateau back at its start: -LL").Real(fback)
                    .Text(" <").Real(p.best));
        t.drop = p.best - fback;
        return t;
      }
      t.fault.parameter = PackedParameterName(i + 1);
      t.fault.finding = "-LL changes by no more than " + fortfmt::CText("%g", kNoDependence) +
                        " when it moves by " +
                        fortfmt::CText("%.4g", sign * step) + " from " +
                        fortfmt::CText("%.6g", p.ybest[i]) +
                        " (in the minimiser's coordinates): it ran off from its start to where "
                        "the objective no longer depends on it, and is no lower back there";
      t.fault.advice = "Start it nearer the size the data suggest, or try another method.";
      return t;
    }
  }
  return t;
}

}  // namespace

FoceEndTest FoceEndGradientTest(FoceRun& r) {
  Probe p;
  p.n = r.npack;
  std::vector<double> x(p.n + 1);
  getbestvecx(&p.best, x.data(), &p.n);
  p.ybest = MinimiserCoordinates(p.n, x.data());
  p.noise = gradientsteps::Noise(p.best, minimiser::RelativeNoise(g.ndigitlagl));
  FoceEndTest t = SlopeTest(p);
  if (t.drop <= 0 && t.fault.finding.empty() && !saveearlyvars.globalstop)
    t = RunOffTest(p, r.starttheta);
  if (t.drop <= 0) RestoreBest(p.n);
  return t;
}
