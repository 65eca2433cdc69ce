// The iterated two-stage engine's end: where six rejected iterations in a
// row end it for lack of progress, with a code that claims convergence, its
// best point gets the single moves of EndProbe.h, and where none is lower,
// the slope test of every parameter (EndSlopeTestTogether). A lower point
// becomes the best and the current point, its etas settled there, and the
// iterations go on from it, at most kMaxEndRestarts times; a theta on a
// plateau with nothing lower, or lower points still after those restarts,
// make the end not converged (JudgeEnd).
//
// The slope test is what sees an end where the iterations stall short of
// the optimum: the fixed-point iteration can rise by ten thousandths an
// iteration from its best point (two compartments from every theta at a
// third: 377.598, then 377.599 to 377.600 six times, where the optimum is
// 377.2), and no single move of the probe, each far or a fraction of a
// scale, lowers -LL there.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GradientSteps.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineEmRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/FreshModes.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ProbeAtBest.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// The objective at x as the iterations take it: every subject's etas
// searched from the best point's, then settled by passes until two totals
// agree (one pass from etas far from x's modes can lie far above it).
double SettledObjective(int n, std::vector<double>& x) {
  double f = ObjectiveFromBestEtas(n, x);
  if (!ProbeStopped()) EmStabilise(true, &f);
  return f;
}

// The iterations go on, with a full iteration, from the current point,
// whose -LL r.f is the best: one more restart. True.
bool GoOn(EmRun& r, const char* from) {
  r.rejections = 0;
  r.share = 1;
  ++r.endrestarts;
  g.iexitcode = 0;
  Console(fortfmt::Record().Text(std::string("IT2S iterations again, ") + from + ": -LL").Real(r.f));
  return true;
}

// x becomes the best and the current point, with its etas settled; false
// after a stop request.
bool GoOnFrom(EmRun& r, std::vector<double>& x) {
  const double f = SettledObjective(r.npack, x);
  if (ProbeStopped()) return false;
  for (int i = 1; i <= r.npack; ++i) it2senginevariables.xcurrenteng2(i) = x[i - 1];
  r.f = r.bestll = f;
  putbestvecx(&r.bestll, it2senginevariables.xcurrenteng2.data(), &r.npack, &g.idengine);
  return GoOn(r, "from the lower point");
}

// The absolute noise of the settled objective: its passes stop where two
// totals agree within 0.001 (EmStabilise). The slope test's margin lies
// above what that noise can promise and at the tolerance of a fit's -LL.
constexpr double kSettledNoise = 0.001;
constexpr double kSlopeMargin = 0.05;

// The slope test of every parameter at the probe's end, by its objective
// (the settled one) in the minimisers' coordinates; a lower point it finds
// is put in *lower (model coordinates).
EndTest SlopesAtBest(const MoveProbe& m, std::vector<double>* lower) {
  EndProbe p = SlopeProbeAt(m);
  p.noise = kSettledNoise;
  p.rnoise = kSettledNoise / std::fmax(1.0, std::fabs(m.f));
  p.keep = [lower](const std::vector<double>& y, double) { *lower = ModelCoordinates(y); };
  p.margin = kSlopeMargin;
  // The typical sizes of the iterations' own theta step, in the minimisers'
  // coordinates: a bounded theta's in its mapped coordinate (a residual
  // deviation of 25 moved by a quarter of its log showed a slope that no
  // step along it followed).
  std::vector<double> typical(static_cast<std::size_t>(p.n));
  for (int i = 0; i < p.n; ++i) typical[i] = std::fabs(m.x[i]);
  ThetaStepTypicalSizes(typical.data());
  return EndSlopeTestTogether(p, typical.data());
}

// The store's best point, whose etas the fresh search settled, becomes the
// current point, and the iterations go on from it.
bool GoOnFromStore(EmRun& r) {
  getbestvecx(&r.bestll, it2senginevariables.xcurrenteng2.data(), &r.npack);
  ParametersFromPacked(it2senginevariables.xcurrenteng2.data());
  r.f = r.bestll;
  return GoOn(r, "every subject's etas searched afresh");
}

}  // namespace

bool EmEndGoesOn(EmRun& r) {
  if (!ConvergedCode(g.iexitcode) || ProbeStopped()) return false;
  // Every subject's etas searched afresh at the best point first: each
  // iteration searches a subject's modes from its last ones, which from a
  // poor start can stay far from the subject's best, where every parameter's
  // slope is flat (phenobarb from omega times 100 said converged at 552.47,
  // 47 above the optimum that a fit from those estimates reaches).
  const double fresh = FreshModesDrop(r.npack);
  if (ProbeStopped()) return false;
  if (fresh > 0 && r.endrestarts < kMaxEndRestarts) return GoOnFromStore(r);
  MoveProbe m = ProbeAtBestPoint(r.npack, "two-stage iterations");
  const int n = r.npack;
  m.objective = [n](std::vector<double>& x) { return SettledObjective(n, x); };
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.stopped) return false;
  if (found.drop > 0 && r.endrestarts < kMaxEndRestarts) {
    std::vector<double> lower = found.x;
    return GoOnFrom(r, lower);
  }
  if (found.drop > 0) {
    WarnSingleMoveAfterRestarts(found);
    return false;
  }
  if (!found.fault.finding.empty()) {
    JudgeEnd(found.fault);
    return false;
  }
  std::vector<double> lower;
  const EndTest slopes = SlopesAtBest(m, &lower);
  if (ProbeStopped()) return false;
  if (slopes.drop > 0 && r.endrestarts < kMaxEndRestarts) return GoOnFrom(r, lower);
  if (slopes.drop > 0)
    JudgeEnd({slopes.parameter,
              "after " + std::to_string(kMaxEndRestarts) +
                  " restarts from lower points, a Newton step along its slope still lowered "
                  "-LL by " + fortfmt::CText("%.4g", slopes.drop) +
                  ": the two-stage iterations stall short of the optimum",
              "Start again from the estimates, or fit the model with method 3 or 5."});
  // A slope whose Newton step promises a fall that no point along it keeps
  // is the settled objective's roughness (a subject's mode that switches
  // between a central difference's two points), not an end short of the
  // optimum: theoph from tvlKa times 20 ended at its optimum with a promise
  // of 0.12 along nlKa that no step kept. Only a lower point counts.
  return false;
}
