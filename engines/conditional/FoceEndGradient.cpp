// The check of the Lindstrom-Bates engine's direct minimisation at its end.
// Its minimiser ends with code 2 when two steps in a row each lower the
// objective by no more than 0.001, or when a step is too short to move the
// estimates, and with code 3 when its line search finds no lower point:
// none of these tests the gradient. On ivwt.csv with the residual deviation
// started at a hundredth, a poor quasi-Newton Hessian took steps that
// gained nothing while dlCldlWT stood at 0.438 against the optimum's 0.625
// (0.33 -LL short, the scaled gradient 1.35e-3 against its tolerance of
// 2e-4); started from that end, the minimiser stays there.
//
// The forward differences of an objective whose etas are re-estimated at
// every point carry a bias of half their step times the curvature, so at a
// sound end (theoph: a scaled gradient of 2.5e-3) the gradient alone would
// call an optimum not converged. So the end gets the slope test of
// EndProbe.h, a central difference along the one parameter whose gradient
// entry promises most (theoph's end: a Newton fall of 1e-4; ivwt's: 0.25, in
// dlCldlWT): two evaluations of the objective at a sound end, where a
// central difference in every parameter cost theoph's fit a fifth more
// work. An end that passes it gets the single moves of EndProbe.h, each
// estimated first by the linearised objective about the end's etas (the
// one the iterations minimise: one model run per subject, no eta search),
// and evaluated with the etas searched only where that estimate falls or
// shows a plateau: a sound end pays for them a pass over the subjects per
// move, a tenth of an evaluation each.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ProbeAtBest.h"

namespace {

GlobalVariables& g = global_variables;

void RestoreBest(int n) {
  std::vector<double> x(n + 1);
  double best = 0;
  getbestvecx(&best, x.data(), &n);
  ParametersFromPacked(x.data());
}

// The linearised objective at x (model coordinates) about the etas of the
// best point; relinearise: every subject's model and its Jacobian taken
// afresh there first (at the end itself), otherwise held.
double Linearised(int n, std::vector<double>& x, bool relinearise) {
  if (relinearise) resetetatable();
  const int before = g.iflagrelin;
  g.iflagrelin = relinearise ? 1 : 0;
  double f = 0;
  minimiser::Evaluate(fcnthetad2s2, &n, x.data(), &f);
  g.iflagrelin = before;
  return f;
}

// The single moves of the end, screened by the linearised objective.
EndTest SingleMovesAtEnd(int n) {
  MoveProbe m = ProbeAtBestPoint(n, "direct minimisation");
  bool first = true;
  m.screen = [n, &first](std::vector<double>& x) {
    const double f = Linearised(n, x, first);
    first = false;
    return f;
  };
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.drop > 0) OfferAsBest(n, found.x, found.f, 0);
  return SingleMoveTest(found);
}

}  // namespace

EndTest FoceEndGradientTest(FoceRun& r) {
  EndProbe p;
  p.n = r.npack;
  std::vector<double> x(p.n + 1);
  getbestvecx(&p.best, x.data(), &p.n);
  p.ybest = MinimiserCoordinates(x.data(), p.n);
  p.rnoise = minimiser::RelativeNoise(g.ndigitlagl);
  p.noise = gradientsteps::Noise(p.best, p.rnoise);
  const int n = p.n;
  p.objective = [n](std::vector<double>& y) {
    std::vector<double> x = ModelCoordinates(y);
    return ObjectiveFromBestEtas(n, x);
  };
  p.keep = [n](const std::vector<double>& y, double f) { OfferAsBest(n, ModelCoordinates(y), f, 0); };
  p.where = "direct minimisation";
  EndTest t = EndSlopeTest(p, laglenginevariables.gplslagl.data(), g.typyzed.data());
  // An end the slope test found no lower point at may still have one a
  // single move away (a theta run off, with a slope that no point along it
  // follows); a promise that no point kept is still told to the caller.
  if (t.drop <= 0 && !ProbeStopped()) {
    const bool unkept = t.unkept;
    t = SingleMovesAtEnd(p.n);
    t.unkept = t.unkept || unkept;
  }
  if (t.drop <= 0) RestoreBest(p.n);
  return t;
}
