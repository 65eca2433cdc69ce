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
// The check, on the data scales measured at the end (those of a start far
// from the data are no scales for its end):
// - the single moves of EndProbe.h: each residual-error term and random
//   effect below its data scale tried at fractions of it (under the
//   combined error model the residual deviation's slope vanishes near 0:
//   oralwt's CEps started at 0.001 ended there at -LL 193.39, 6.5 above the
//   optimum), each theta back at its start and far both ways (a theta run
//   off to where the objective no longer depends on it shows no change one
//   way);
// - the slope test of EndProbe.h along every parameter (a central
//   difference in each), unless the last theta step passed its own gradient
//   test and its gradient passes that test also over the typical sizes of
//   the end's scales. The first-order objective holds the etas at 0, so it
//   carries no noise of re-estimated etas, and an end that passed the
//   gradient test needs no second look.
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
#include "engine/EndProbe.h"
#include "engines/conditional/EngineFoRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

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

EndProbe ProbeAtEnd(FoRun& r) {
  EndProbe p;
  p.n = r.npack;
  p.ybest = MinimiserCoordinates(g.xbestloglike.data(), r.npack);
  p.best = r.fbestpoint;
  p.rnoise = minimiser::RelativeNoise(ThetaStepDigits());
  p.noise = gradientsteps::Noise(p.best, p.rnoise);
  int n = r.npack;
  p.objective = [n](std::vector<double>& y) mutable {
    double f = 0;
    minimiser::Evaluate(fcnthetad2s2y, &n, y.data(), &f);
    return f;
  };
  p.keep = [&r](const std::vector<double>& y, double f) { GoOnFrom(r, ModelCoordinates(y), f); };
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

// The single moves of the end, with the first-order objective.
EndTest SingleMovesAtEnd(FoRun& r) {
  MoveProbe m;
  m.x.assign(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  m.f = r.fbestpoint;
  m.x0 = FitStart(r.npack);
  int n = r.npack;
  m.objective = [n](std::vector<double>& x) mutable {
    double f = 0;
    minimiser::Evaluate(fcnthetad2s2, &n, x.data(), &f);
    return f;
  };
  m.where = "first-order iterations";
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.drop > 0) GoOnFrom(r, found.x, found.f);
  return SingleMoveTest(found);
}

// The checks that judge the end on the data scales measured there: the
// single moves, and the slope test with the typical sizes that a theta step
// from the end would take.
FoEndFinding ChecksOnTheEndsScales(FoRun& r) {
  FoEndFinding e;
  e.where = "with one parameter moved alone";
  e.test = SingleMovesAtEnd(r);
  if (e.test.drop > 0 || !e.test.fault.finding.empty() || ProbeStopped()) return e;
  const EndProbe p = ProbeAtEnd(r);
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
  // The data scales of a start far from the data (tvlCl at a twentieth) are
  // no scales for its end: the theta step's typical sizes, and with them its
  // gradient test, come from them. The end is judged on its own, and the
  // iterations that go on from a lower point keep them, as a refit from the
  // end would; an end that passes keeps the fit's own, which set the
  // standard errors' steps.
  const MeasuredDataScales own = SavedDataScales();
  ParametersFromPacked(g.xbestloglike.data());
  MeasureDataScales();
  FoEndFinding e = ChecksOnTheEndsScales(r);
  if (e.test.drop <= 0) {
    RestoreDataScales(own);
    // The probes leave the model's parameters at the last point they tried.
    ParametersFromPacked(g.xbestloglike.data());
  }
  return e;
}
