// The omega-element variances of ZUDOD's standard errors on the model of
// this build (four random effects, a diagonal omega packed after the eight
// thetas): each packed variance is 2 omega(i,i)^2 ratiolouis(i)^2 / nsub
// times |omegamask(i,i)|, the thetas pack with the residual standard
// deviation in their last slot, and omega's off-diagonal elements never
// reach the packed vector of this model.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/sampling/MStepRoutines.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

class OmegaVariances : public samplingtest::SmallRun {};

TEST_F(OmegaVariances, DiagonalElementsByTheNormalTheoryFormula) {
  Make(4, 8, {2, 2, 2, 2, 2});
  GlobalVariables& g = global_variables;
  ASSERT_GE(g.hessiandimension, 12);
  const double om[4] = {0.2, 0.3, 0.4, 0.5}, mask[4] = {1, 0, -0.5, 2};
  double ratio[4] = {1, 2, 0.5, 1.5};
  for (int i = 1; i <= 4; ++i) {
    g.omega(i, i) = om[i - 1];
    g.omegamask(i, i) = mask[i - 1];
    for (int j = 1; j < i; ++j) g.omega(i, j) = g.omega(j, i) = 0.05 * (i + j);
  }
  for (int i = 1; i <= 8; ++i) g.theta(i) = 10.0 * i;
  g.sigmalchol = 0.75;
  double unused = 0;
  stderromega(&unused, ratio);
  StandardErrorVariables& s = standarderrorvariables;
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(s.xbase(i), 10.0 * i) << i;
  EXPECT_EQ(s.xbase(8), 0.75);
  for (int i = 1; i <= 4; ++i) {
    const double r = ratio[i - 1], w = om[i - 1];
    const double expected = 2 * w * w * r * r / 5 * std::fabs(mask[i - 1]);
    EXPECT_NEAR(s.xbase(8 + i), expected, 1e-16) << i;
  }
  EXPECT_EQ(s.xbase(10), 0.0);  // mask 0
}

}  // namespace
