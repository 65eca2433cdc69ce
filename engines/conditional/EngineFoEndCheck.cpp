// The check of a converged end of the first-order engine. Its iterations
// converge when a theta step moves the objective by less than 0.001, and a
// theta step is one run of the quasi-Newton minimiser from a fresh Hessian,
// which ends as converged on its step test (code 2) or on a line search that
// found no lower point (code 3) as well as on its gradient test (code 1). So
// a step that cannot get under way converges the fit wherever it started:
// pk2oral on a data set of its design, from tvlCl started at 1.5 - ln 20,
// ended ReturnCode 2 at -LL 603.50, 183.6 above its optimum, where the last
// step's forward differences (a scaled gradient of 0.49, where the central
// differences of the step before gave 1.6e-3) took two steps that gained
// 2e-4 and stopped on the step test; a refit from that end moved on.
//
// The check, in turn, until one finds something:
// - the residual deviation tried kResidualRaise times larger
//   (LogScaledResidualPosition: under the combined error model its slope
//   vanishes near 0, so a gradient test cannot see that a larger one fits
//   better: oralwt's CEps started at 0.001 ended there at -LL 193.39, 6.5
//   above the optimum, while ten times larger is 0.45 lower);
// then on the data scales measured at the end (those of a start far from
// the data are no scales for its end):
// - each random effect run to far below its data scale tried at that scale;
// - the run-off test of EndProbe.h for the thetas far from their start;
// - the slope test of EndProbe.h along every parameter (a central
//   difference in each), unless the last theta step passed its own gradient
//   test and its gradient passes that test also over the typical sizes of
//   the end's scales. The first-order objective holds the etas at 0, so it
//   carries no noise of re-estimated etas, and an end that passed the
//   gradient test needs no second look: fits from sound starts pay for the
//   check a few evaluations and the measurement of the scales.
// A lower point becomes the best, and the iterations go on from it; an end
// that fails a test with none lower is not converged.
#include <cmath>
#include <string>
#include <vector>

#include "engine/DataScales.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "engine/StopRequest.h"
#include "engine/TypicalSizes.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EndProbe.h"
#include "engines/conditional/EngineFoRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

constexpr double kResidualRaise = 10.0;
constexpr double kRaiseMargin = 0.01;

// x (packed, bounded coordinates), of objective f, becomes the reported
// point and the start of the next iterations.
void GoOnFrom(FoRun& r, const std::vector<double>& x, double f) {
  int ieng = 0;
  std::vector<double> copy = x;
  putbestvecx(&f, copy.data(), &r.npack, &ieng);
  for (int k = 1; k <= r.npack; ++k) g.xbestloglike(k) = g.xpls(k) = x[(std::size_t)k - 1];
  r.fbestpoint = r.fcur = f;
  // The next theta step starts from the model's parameters, which the
  // probes left at the last point they tried.
  ParametersFromPacked(g.xbestloglike.data());
}

// The residual deviation kResidualRaise times larger; a point lower by more
// than kRaiseMargin is where the iterations go on (its fall).
double LowerWithResidualRaised(FoRun& r) {
  const int at = LogScaledResidualPosition();
  if (at < 0) return 0;
  std::vector<double> x(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  const double lo = g.thetalo(at + 1);
  x[at] = lo + (x[at] - lo) * kResidualRaise;
  double f = 0;
  fcnthetad2s2(&r.npack, x.data(), &f);
  if (Stopped()) return 0;
  const double margin = std::fmax(kRaiseMargin, 1e-6 * std::fabs(r.fbestpoint));
  if (!(f < r.fbestpoint - margin) || !std::isfinite(f)) return 0;
  Console(fortfmt::Record().Text("residual deviation raised: -LL").Real(f).Text(" <")
              .Real(r.fbestpoint));
  const double drop = r.fbestpoint - f;
  GoOnFrom(r, x, f);
  return drop;
}

// Each random effect whose standard deviation ran to far below its data
// scale tried at that scale (RaiseVanishingRandomEffects); a point lower by
// more than kEndGain is where the iterations go on (its fall).
double LowerWithRandomEffectsRaised(FoRun& r) {
  if (g.leneta <= 0) return 0;
  std::vector<double> x(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  const double f0 = r.fbestpoint;
  double flowest = f0;
  RaiseVanishingRandomEffects(
      x.data(), [f0] { return f0; },
      [&r, &flowest](double* y) {
        double f = 0;
        fcnthetad2s2(&r.npack, y, &f);
        if (std::isfinite(f) && f < flowest) flowest = f;
        return std::isfinite(f) ? f : 1e300;
      });
  if (Stopped() || !(flowest < f0 - kEndGain)) return 0;
  Console(fortfmt::Record().Text("random effect raised to its data scale: -LL").Real(flowest)
              .Text(" <").Real(f0));
  GoOnFrom(r, x, flowest);
  return f0 - flowest;
}

// The packed point x (bounded coordinates) in the minimiser's coordinates,
// and back.
std::vector<double> ToMinimiser(const double* x, int n) {
  int nt = g.ntheta;
  std::vector<double> xx(x, x + n), y(x, x + n);
  boundmap(&nt, xx.data(), y.data());
  return y;
}

std::vector<double> ToBounded(const std::vector<double>& y) {
  int nt = g.ntheta;
  std::vector<double> x = y, u = y;
  boundmapinv(&nt, x.data(), u.data());
  return x;
}

EndProbe ProbeAtEnd(FoRun& r) {
  EndProbe p;
  p.n = r.npack;
  p.ybest = ToMinimiser(g.xbestloglike.data(), r.npack);
  p.best = r.fbestpoint;
  p.rnoise = minimiser::RelativeNoise(ThetaStepDigits());
  p.noise = gradientsteps::Noise(p.best, p.rnoise);
  int n = r.npack;
  p.objective = [n](std::vector<double>& y) mutable {
    double f = 0;
    minimiser::Evaluate(fcnthetad2s2y, &n, y.data(), &f);
    return f;
  };
  p.keep = [&r](const std::vector<double>& y, double f) { GoOnFrom(r, ToBounded(y), f); };
  p.where = "first-order iterations";
  return p;
}

// Whether the last theta step ended on its gradient test (code 1) and its
// gradient passes that test also over the typical sizes of the end's data
// scales: a log-scaled theta near 0 whose scale at the start was 0.01 may
// have a slope there that counts for a hundredth of what it does at the
// end's scale (pk2oral's tvlV2 at 0 on its way back from a run-off, a
// slope of 0.46 that passed the test, where -LL still fell by 0.05). An end
// that passes needs no central differences: fits from sound starts pay for
// the check no more than the measurement of the scales.
bool PassedGradientTest(const FoRun& r, const EndProbe& p, const std::vector<double>& typical) {
  if (g.itrmcdcommon != 1) return false;
  std::vector<double> scaling(r.npack);
  for (int i = 0; i < r.npack; ++i) scaling[i] = 1.0 / typical[i];
  const double scaled =
      ScaledGradient(r.npack, p.ybest.data(), p.best, g.gpls.data(), scaling.data(), 1.0);
  return scaled <= kThetaStepGradientTolerance;
}

// The checks that judge the end on the data scales measured there: a random
// effect run to far below its scale, a theta run off, and the slope test
// with the typical sizes that a theta step from the end would take.
FoEndFinding ChecksOnTheEndsScales(FoRun& r) {
  FoEndFinding e;
  e.test.drop = LowerWithRandomEffectsRaised(r);
  if (e.test.drop > 0 || Stopped()) {
    e.where = "with a random effect raised to its data scale";
    return e;
  }
  const EndProbe p = ProbeAtEnd(r);
  if ((int)r.starttheta.size() >= g.ntheta) {
    e.where = "far along a theta that ran off, or with it back at its start";
    e.test = EndRunOffTest(p, ToMinimiser(r.starttheta.data(), g.ntheta), g.ntheta);
  }
  if (e.test.drop > 0 || !e.test.fault.finding.empty() || Stopped()) return e;
  std::vector<double> typical(r.npack);
  for (int i = 0; i < r.npack; ++i) typical[i] = std::fabs(g.xbestloglike(i + 1));
  ThetaStepTypicalSizes(typical.data());
  if (PassedGradientTest(r, p, typical)) return e;
  e.where = "along the parameter whose slope by central differences promised most";
  e.test = EndSlopeTestAll(p, typical.data());
  return e;
}

}  // namespace

FoEndFinding FoEndCheck(FoRun& r) {
  FoEndFinding e;
  e.test.drop = LowerWithResidualRaised(r);
  if (e.test.drop > 0 || Stopped()) {
    e.raised = e.test.drop > 0;
    return e;
  }
  // The data scales of a start far from the data (tvlCl at a twentieth) are
  // no scales for its end: the theta step's typical sizes, and with them its
  // gradient test, come from them. The end is judged on its own, and the
  // iterations that go on from a lower point keep them, as a refit from the
  // end would; an end that passes keeps the fit's own, which set the
  // standard errors' steps.
  const MeasuredDataScales own = SavedDataScales();
  ParametersFromPacked(g.xbestloglike.data());
  MeasureDataScales();
  e = ChecksOnTheEndsScales(r);
  if (e.test.drop <= 0) {
    RestoreDataScales(own);
    // The probes leave the model's parameters at the last point they tried.
    ParametersFromPacked(g.xbestloglike.data());
  }
  return e;
}
