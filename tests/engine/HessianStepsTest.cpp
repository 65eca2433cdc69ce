// The steps of the finite-difference Hessians chosen by the curvature they
// meet: a parameter near 0, or at exactly 0, gets the curvature of its
// objective as a parameter far from 0 does, through the noise that an
// objective re-estimating random effects carries; a step never grows across
// a bound nor into a region where the objective cannot be evaluated; the
// forward scheme takes its cross differences again with a changed step.
#include <cmath>
#include <vector>

#include "engine/GlobalVariables.h"
#include "engine/HessianSteps.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

GlobalVariables& g = global_variables;

// -LL of one parameter with curvature 1 / s^2 about its optimum c, plus
// noise of amplitude `noise` that jumps between points a hair apart, as the
// eta searches of the Laplacian objective leave it; NaN beyond `reach` from
// c (a model that cannot be evaluated there).
struct Objective {
  double c = 0, s = 0.028, noise = 0, reach = 1e300;
  std::vector<double> points;
} obj;

double Jitter(double x) {
  const double t = std::sin(x * 7919.123 + 0.37) * 43758.5453;
  return t - std::floor(t) - 0.5;
}

void OneParameter(int* /*n*/, double* x, double* f) {
  obj.points.push_back(x[0]);
  const double d = x[0] - obj.c;
  *f = std::fabs(d) > obj.reach ? std::nan("")
                                : 0.5 * d * d / (obj.s * obj.s) + 500 + obj.noise * Jitter(x[0]);
}

// The central and forward second derivatives at the optimum c, from the
// first step tol |c| (1 for c = 0) as the standard errors start it.
struct Result {
  double central = 0, forward = 0;
  std::size_t forwardFrom = 0;  // obj.points from here on are the forward scheme's
};
Result SecondDerivatives() {
  int n = 1;
  double x = obj.c, tol = 0.01, a = 0, wk = 0, typx = std::fabs(obj.c);
  dd2fdcen(&n, &x, OneParameter, &a, &typx, &wk, &tol);
  Result r;
  r.central = a;
  r.forwardFrom = obj.points.size();
  double f0 = 0, sx = std::fabs(obj.c), step = 0, anbr = 0;
  OneParameter(&n, &x, &f0);
  dd2fdfor(&n, &x, OneParameter, &f0, &a, &sx, &step, &anbr, &tol);
  r.forward = a;
  return r;
}

class HessianSteps : public StdErrTest {
 protected:
  void SetUp() override {
    StdErrTest::SetUp();
    obj = Objective();
  }
};

// The theta of the issue: its estimate -0.0012, standard error 0.028; the
// same theta shifted to 0.9988 (another parametrisation of the same fit);
// and an estimate of exactly 0. Each gets 1 / s^2 within 1 % (forward: 3 %),
// whether the noise is the Laplacian objective's (1e-7) or the first-order
// conditional objective's with re-estimated etas (1e-5). A first step of
// 0.01 |theta| = 1.2e-5 changes -LL by 1.8e-7 and gave 1 / s^2 several times
// over.
TEST_F(HessianSteps, CurvatureOfAThetaNearZeroIsThatOfTheSameThetaShifted) {
  const double truth = 1 / (0.028 * 0.028);
  for (double c : {-0.0012, 0.9988, 0.0})
    for (double noise : {1e-7, 1e-5}) {
      obj = Objective();
      obj.c = c;
      obj.noise = noise;
      const Result r = SecondDerivatives();
      EXPECT_NEAR(r.central, truth, 0.01 * truth) << c << " " << noise;
      EXPECT_NEAR(r.forward, truth, 0.03 * truth) << c << " " << noise;
    }
}

// A theta with a lower bound at 0, 0.002 above it: its step grows towards
// the curvature's scale but stops short of the bound; and an objective that
// fails 0.05 from the optimum, where the curvature asks for a step of 0.45:
// the steps fall back between the failure and the last usable step, and the
// second derivative comes from usable values.
TEST_F(HessianSteps, StepsStayClearOfBoundsAndOfPointsTheObjectiveCannotReach) {
  AllocateStdErrState(1, 0, 1, 1);
  g.thetalo(1) = 0;
  obj.c = 0.002;
  obj.s = 0.5;
  const Result bounded = SecondDerivatives();
  double lowest = 1, farthest = 0;
  for (double p : obj.points) {
    lowest = std::fmin(lowest, p);
    farthest = std::fmax(farthest, std::fabs(p - 0.002));
  }
  EXPECT_GE(lowest, 0.002 - 0.4 * 0.002) << "a trial point crossed the bound";
  EXPECT_GT(farthest, 10 * 0.01 * 0.002) << "the first step never grew";
  // Steps of about 1e-3 on an objective of 500: rounding leaves 1e-4.
  EXPECT_NEAR(bounded.central, 1 / (0.5 * 0.5), 1e-3);
  EXPECT_NEAR(bounded.forward, 1 / (0.5 * 0.5), 1e-3);

  ResetEngineState();
  obj = Objective();
  obj.s = 1;  // the target change wants a step of 0.45
  obj.reach = 0.05;
  const Result r = SecondDerivatives();
  EXPECT_NEAR(r.central, 1.0, 1e-6);
  EXPECT_NEAR(r.forward, 1.0, 1e-6);
  // A few steps tried in each scheme, the last one where the objective works.
  EXPECT_LE(r.forwardFrom, 2u * 6 + 1);
  EXPECT_LE(obj.points.size() - r.forwardFrom, 2u * 6 + 2);
}

// Forward differences of two parameters, the first far from 0, the second
// near it: the second's step grows, and the cross difference with the first,
// taken before with its first step, is taken again with the new one, so
// that the whole matrix is the objective's.
void TwoParameters(int* /*n*/, double* x, double* f) {
  const double a = x[0] - 1, b = x[1] + 0.001;
  *f = 2 * a * a + 1.5 * a * b + 900 * b * b + 1e-7 * Jitter(x[0] + 3 * x[1]);
}

TEST_F(HessianSteps, ForwardCrossDifferencesFollowAGrownStep) {
  int n = 2;
  double x[2] = {1, -0.001}, sx[2] = {1, 0.001}, step[2], anbr[2], a[4] = {0, 0, 0, 0};
  double tol = 0.01, f0 = 0;
  TwoParameters(&n, x, &f0);
  dd2fdfor(&n, x, TwoParameters, &f0, a, sx, step, anbr, &tol);
  EXPECT_GT(step[1], 100 * 0.01 * 0.001) << "the near-zero step did not grow";
  EXPECT_EQ(sx[1], step[1] / tol);
  EXPECT_NEAR(a[0], 4, 0.01);
  EXPECT_NEAR(a[1], 1.5, 0.01);
  EXPECT_NEAR(a[3], 1800, 0.01 * 1800);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], -0.001);
}

// A theta (entry 1) and a diagonal element of omega's factor (entry 2) at
// 0.001, each with a curvature that asks for a step of some 0.1: the
// factor's central step reaches past 0, where the factor folds back on
// itself, and only that entry is noted as a step outside its target (a
// sign change means nothing to the theta); a search that ends within its
// target notes nothing, and a theta held at its value is never noted. The
// noise keeps the first, small steps from being confirmed.
void ThetaAndFactor(int* /*n*/, double* x, double* f) {
  const double a = x[0] - 0.001, b = x[1] - 0.001;
  *f = 500 + 0.5 * a * a / 0.01 + 0.5 * b * b / 0.01 + 1e-7 * Jitter(x[0] + 3 * x[1]);
}

TEST_F(HessianSteps, AFactorStepPastZeroIsNoted) {
  stubModel.ranefNames = {"n"};
  stubModel.packedIndex = {{{0, 0}, 1}};
  AllocateStdErrState(1, 1, 2, 1);
  int n = 2;
  double x[2] = {0.001, 0.001}, typx[2] = {0.001, 0.001}, wk[2], a[4], tol = 0.01;
  hessiansteps::ClearNotedSteps();
  dd2fdcen(&n, x, ThetaAndFactor, a, typx, wk, &tol);
  EXPECT_NEAR(a[0], 100, 0.1);
  EXPECT_NEAR(a[3], 100, 0.1);
  ASSERT_EQ(hessiansteps::NotedSteps(), std::vector<int>{2});

  hessiansteps::ClearNotedSteps();
  double far[2] = {0.001, 1}, typxFar[2] = {0.001, 1};
  dd2fdcen(&n, far, ThetaAndFactor, a, typxFar, wk, &tol);
  EXPECT_TRUE(hessiansteps::NotedSteps().empty());

  // Out of retries on a theta the objective cannot move (-LL flat in it):
  // noted, unless the theta is held at its value.
  auto flat = [](int*, double* v, double* f) { *f = 500 + 0.5 * (v[1] - 1) * (v[1] - 1); };
  for (bool held : {false, true}) {
    hessiansteps::ClearNotedSteps();
    g.thetalo(1) = held ? 0.001 : -1e100;
    g.thetahi(1) = held ? 0.001 : 1e100;
    double y[2] = {0.001, 1}, t[2] = {0.001, 1};
    dd2fdcen(&n, y, flat, a, t, wk, &tol);
    EXPECT_EQ(hessiansteps::NotedSteps(), held ? std::vector<int>{} : std::vector<int>{1});
  }
}

}  // namespace
