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
// call an optimum not converged. So the end gets the slope test of
// EndProbe.h, a central difference along the one parameter whose gradient
// entry promises most (theoph's end: a Newton fall of 1e-4; ivwt's: 0.25, in
// dlCldlWT): two evaluations of the objective at a sound end, where a
// central difference in every parameter cost theoph's fit a fifth more
// work. An end that passes it gets the run-off test of EndProbe.h.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EndProbe.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/PackedParameters.h"

namespace {

GlobalVariables& g = global_variables;

// The objective at y (the minimiser's coordinates), from the best point's
// etas.
double ObjectiveAt(int n, std::vector<double>& y) {
  resetetatable();
  double f = 0;
  minimiser::Evaluate(fcnlaglthetad2y, &n, y.data(), &f);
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

}  // namespace

EndTest FoceEndGradientTest(FoceRun& r) {
  EndProbe p;
  p.n = r.npack;
  std::vector<double> x(p.n + 1);
  getbestvecx(&p.best, x.data(), &p.n);
  p.ybest = MinimiserCoordinates(p.n, x.data());
  p.rnoise = minimiser::RelativeNoise(g.ndigitlagl);
  p.noise = gradientsteps::Noise(p.best, p.rnoise);
  const int n = p.n;
  p.objective = [n](std::vector<double>& y) {
    std::vector<double> u = y;
    return ObjectiveAt(n, u);
  };
  p.keep = [n](const std::vector<double>& y, double f) { StoreAsBest(n, y, f); };
  p.where = "direct minimisation";
  EndTest t = EndSlopeTest(p, laglenginevariables.gplslagl.data(), g.typyzed.data());
  if (t.drop <= 0 && t.fault.finding.empty() && !saveearlyvars.globalstop &&
      (int)r.starttheta.size() >= g.ntheta)
    t = EndRunOffTest(p, MinimiserCoordinates(g.ntheta, r.starttheta.data()), g.ntheta);
  if (t.drop <= 0) RestoreBest(p.n);
  return t;
}
