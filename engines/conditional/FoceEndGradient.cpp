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
// sound end (theoph: a scaled gradient of 2.5e-3) the gradient test alone
// would call an optimum not converged. So a central difference at the best
// point gives the slope and the curvature along each parameter, and the end
// passes when the scaled gradient is below the tolerance, or the Newton
// steps along the parameters one at a time promise to lower -LL by no more
// than kEndGain in all (theoph's end: 1e-4; ivwt's: 0.25, in dlCldlWT).
// Where it fails, the parameter that promises the most is moved alone to
// where its Newton step puts it; a point lower there becomes the best, and
// the direct minimisation goes on from it.
//
// A parameter whose second difference is lost in the objective's noise
// while its gradient passes may have run off to where the objective no
// longer depends on it (an EC50 far above every concentration, a rate at
// e^40). It is moved by max(1, its size) both ways in the minimiser's
// coordinates; where -LL does not change one way, it is tried back at its
// start, the point it ran off from, and otherwise the end is no optimum.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// The most -LL that Newton steps along single parameters may promise at an
// end that passes: far above what noise promises (the noise over the
// curvature, a small fraction of the noise itself), far below a fit's
// tolerance of 0.05.
constexpr double kEndGain = 0.01;
// The gradient tolerance of the direct minimisation.
constexpr double kGradTol = 2e-4;
// The shares of the Newton step along the parameter that promises most at
// which a lower point is sought.
constexpr double kProbeShares[] = {1.0, 0.5, 0.25};
// A change of -LL below this share of it (at least 1) counts as none.
constexpr double kFlatShare = 1e-7;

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

// The best point in the minimiser's coordinates.
std::vector<double> BestInMinimiserCoordinates(int n, double* best) {
  int nn = n, nt = g.ntheta;
  std::vector<double> x(n + 1), y(n + 1);
  getbestvecx(best, x.data(), &nn);
  for (int i = 0; i < n; ++i) y[i] = x[i];
  boundmap(&nt, x.data(), y.data());
  y.resize(n);
  return y;
}

}  // namespace

FoceEndTest FoceEndGradientTest(FoceRun& r) {
  FoceEndTest t;
  const int n = r.npack;
  double best = 0;
  const std::vector<double> ybest = BestInMinimiserCoordinates(n, &best);
  std::vector<double> y = ybest, grad(n, 0.0), sx(n);
  for (int i = 0; i < n; ++i) sx[i] = 1.0 / g.typyzed(i + 1);
  double rnoise = minimiser::RelativeNoise(g.ndigitlagl);
  gradientsteps::Curvatures curv;
  curv.Forget(n);
  int nn = n, ret = 0;
  resetetatable();
  gradientsteps::CentralGradient(&nn, y.data(), fcnlaglthetad2y, best, sx.data(), &rnoise,
                                 grad.data(), &ret, &curv);
  if (saveearlyvars.globalstop) return t;
  const double fscale = std::fmax(std::fabs(best), 1.0);
  const double scaled = ScaledGradient(n, ybest.data(), best, grad.data(), sx.data(), fscale);
  const double noise = gradientsteps::Noise(best, rnoise);
  const double root = std::pow(rnoise, 1.0 / 3.0);
  // Per parameter: the fall its Newton step promises, or, where its
  // curvature is lost in the noise, whether it is flat.
  double total = 0, most = 0;
  int worst = 0;
  std::vector<int> uncurved;
  for (int i = 0; i < n; ++i) {
    std::vector<double> unit(n, 0.0), gi(n, 0.0);
    unit[i] = 1.0;
    gi[i] = grad[i];
    const bool curved = curv.NewtonDecrease(unit.data()) > 0;
    double gain = 0;
    if (curved) {
      gain = curv.NewtonDecrease(gi.data());
    } else {
      // The second difference lies below gradientsteps::kAboveNoise times
      // the noise: the curvature is at most that over the step squared, and
      // the Newton fall at least the slope's square over twice that.
      const double h = root * minimiser::MaxMag(ybest[i], 1.0 / sx[i]);
      gain = grad[i] * grad[i] * h * h / (2 * gradientsteps::kAboveNoise * noise);
      if (i < g.ntheta) uncurved.push_back(i);
    }
    total += gain;
    if (gain > most) {
      most = gain;
      worst = i + 1;
    }
  }
  Console(fortfmt::Record().Text("end of the direct minimisation: central scaled gradient")
              .Real(scaled).Text(" Newton fall along single parameters").Real(total));
  if (!(scaled <= kGradTol) && total > kEndGain && worst > 0) {
    // The parameter that promises most moved alone where its Newton step
    // puts it (at most its own size; where the curvature is unknown, its
    // own size), then a half and a quarter of that.
    const int i = worst - 1;
    const double size = minimiser::MaxMag(ybest[i], 1.0 / sx[i]);
    std::vector<double> unit(n, 0.0);
    unit[i] = 1.0;
    const double half = curv.NewtonDecrease(unit.data());  // 1 / (2 c), 0 where unknown
    double step = half > 0 ? -grad[i] * 2.0 * half : (grad[i] > 0 ? -size : size);
    if (std::fabs(step) > size) step = step > 0 ? size : -size;
    for (double share : kProbeShares) {
      y = ybest;
      y[i] += share * step;
      const double f = ObjectiveAt(n, y);
      if (saveearlyvars.globalstop) return t;
      if (std::isfinite(f) && f < best - std::fmax(10 * noise, 1e-6 * fscale)) {
        StoreAsBest(n, y, f);
        Console(fortfmt::Record().Text("lower point along ").Text(PackedParameterName(worst))
                    .Text(": -LL").Real(f).Text(" <").Real(best));
        t.drop = best - f;
        return t;
      }
    }
    RestoreBest(n);
    t.fault.parameter = PackedParameterName(worst);
    t.fault.finding =
        "at the end of its direct minimisation the gradient by central differences (scaled " +
        fortfmt::CText("%.3g", scaled) + ", tolerance " + fortfmt::CText("%.3g", kGradTol) +
        ") still promised a fall of -LL of " + fortfmt::CText("%.4g", most) +
        " along it, but no lower point was found there";
    return t;
  }
  // A parameter run off to where the objective no longer depends on it.
  const double flat = kFlatShare * fscale;
  for (int i : uncurved) {
    const double step = std::fmax(1.0, std::fabs(ybest[i]));
    for (double sign : {1.0, -1.0}) {
      y = ybest;
      y[i] += sign * step;
      const double f = ObjectiveAt(n, y);
      if (saveearlyvars.globalstop) return t;
      if (!std::isfinite(f) || std::fabs(f - best) > flat) continue;
      // Back at its start.
      std::vector<double> back = ybest;
      if (i < g.ntheta && r.theta0 != nullptr) {
        std::vector<double> x0(g.ntheta), y0(g.ntheta);
        for (int k = 0; k < g.ntheta; ++k) x0[k] = y0[k] = r.theta0[k];
        int nt = g.ntheta;
        boundmap(&nt, x0.data(), y0.data());
        back[i] = y0[i];
      }
      const double fback = back == ybest ? best : ObjectiveAt(n, back);
      if (saveearlyvars.globalstop) return t;
      if (std::isfinite(fback) && fback < best - std::fmax(10 * noise, 1e-6 * fscale)) {
        StoreAsBest(n, back, fback);
        Console(fortfmt::Record().Text("parameter on a plateau back at its start: -LL")
                    .Real(fback).Text(" <").Real(best));
        t.drop = best - fback;
        return t;
      }
      RestoreBest(n);
      t.fault.parameter = PackedParameterName(i + 1);
      t.fault.finding = "-LL does not change when it moves by " + fortfmt::CText("%.4g", step) +
                        " from where it ended: it ran off to where the objective no longer "
                        "depends on it, and no lower point was found back where it started";
      t.fault.advice = "Start it nearer the size the data suggest, or try another method.";
      return t;
    }
  }
  RestoreBest(n);
  return t;
}
