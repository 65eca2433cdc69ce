// The Laplacian engine (method 5) on sleepstudy, a linear model whose full
// 2 x 2 omega block starts with a zero covariance: the fit reaches lme4's
// maximum-likelihood optimum, which needs the covariance to be moved, not
// left near its start by a convergence test that judges it in arbitrary
// units.
#include <cmath>
#include <vector>

#include "engine/TypicalSizes.h"
#include "engines/conditional/EngineLaglRun.h"
#include "tests/models/EngineAtReference.h"
#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

TEST(LaplacianEngineSleepstudy, ReachesTheMaximumLikelihoodOptimum) {
  Reference ref;
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
  ASSERT_EQ(r.packed.size(), 6u) << r.run.out << r.run.err;
  EXPECT_NEAR(r.minus2ll, ref.One("minus2ll"), 0.02);
  EXPECT_EQ(r.exitcode, 1);
  const std::vector<double>& theta = ref["theta"];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.packed[i], theta[i], 0.005 * theta[i]) << i;
  // omega = L L' from the packed factor (L11, L21, L22).
  const double l11 = r.packed[3], l21 = r.packed[4], l22 = r.packed[5];
  const std::vector<double>& omega = ref["omega"];
  EXPECT_NEAR(l11 * l11, omega[0], 0.02 * omega[0]);
  EXPECT_NEAR(l21 * l21 + l22 * l22, omega[3], 0.02 * omega[3]);
  // The covariance is the flat direction of the objective; from its start at
  // 0 it must have gone most of the way to lme4's 11.06.
  EXPECT_NEAR(l11 * l21, omega[1], 0.2 * omega[1]);
}

// The engine prepared for method 5 with a diagonal omega of these variances
// and the six packed parameters of the model.
GlobalVariables& EngineWithDiagonalOmega(double v1, double v2) {
  SizeEngine();
  Reference ref;
  PrepareEngine(ref, 5, 1, 1);
  GlobalVariables& g = global_variables;
  g.omega(1, 1) = v1;
  g.omega(2, 2) = v2;
  g.omega(1, 2) = g.omega(2, 1) = 0;
  updatedecomp();
  g.npackglobal = 6;
  return g;
}

// A zero entry of the packed factor gets the standard deviation of its row's
// random effect as its typical size; the other entries keep theirs.
TEST(LaplacianEngineSleepstudy, ZeroFactorEntryTakesItsRowScale) {
  GlobalVariables& g = EngineWithDiagonalOmega(400, 36);
  double typx[6] = {251, 10, 25, 20, 0, 6};
  FillZeroFactorTypicalSizes(typx);
  const double expected[6] = {251, 10, 25, 20, 6, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(typx[k], expected[k]) << k;
  g.omega(2, 2) = 9;
  updatedecomp();
  double typx2[6] = {251, 10, 25, 0, 0, 0};
  FillZeroFactorTypicalSizes(typx2);
  EXPECT_EQ(typx2[3], 20);
  EXPECT_EQ(typx2[4], 3);
  EXPECT_EQ(typx2[5], 3);
}

// No typical size of the minimisers is a magnitude near 0: where the data
// gave no scale (none measured here), a theta's is at least 0.01 (one of
// exactly 0 takes 1), an element of omega's factor's at least 0.1; a zero
// element of the factor takes its row's standard deviation, floored the same
// way.
TEST(LaplacianEngineSleepstudy, TypicalSizesHaveFloors) {
  EngineWithDiagonalOmega(400, 1e-5);
  // theta: intercept, slope, sigma; factor: L11, L21, L22.
  struct Case {
    double in[6], out[6];
  };
  const Case cases[] = {
      {{251, 10, 25, 20, 0.4, 6}, {251, 10, 25, 20, 0.4, 6}},  // the usual sizes
      {{1e-6, -0.003, 25, 20, 1e-4, 0.0032}, {0.01, 0.01, 25, 20, 0.1, 0.1}},
      {{0, 10, 25, 20, 0, 0.0032}, {1, 10, 25, 20, 0.1, 0.1}},  // row SD 0.0032 floored
  };
  for (const Case& c : cases) {
    double typx[6];
    for (int k = 0; k < 6; ++k) typx[k] = c.in[k];
    FloorTypicalSizes(typx);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(typx[k], c.out[k]) << c.in[0] << " entry " << k;
  }
}
