// The sampling engines' M-step routines on cbpp, the model with a single
// random effect (the herd's intercept, C row 1 = [1 0 0 0]; the columns of
// b2, b3 and b4 belong to fixed effects without a random effect): with one
// herd left with observations and omega = [4] the regression gives that
// herd's mean back whatever the weight; the predicted mean is the first
// coefficient; the omega variance is 2 omega^2 ratiolouis^2 / nsub.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/MStepRoutines.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

class MStepCbpp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SizeEngine(); }
  void SetUp() override {
    PrepareEngine(ref, 1, 0, 1);
    global_variables.xmusub.create("xmusub", global_variables.hessiandimension);
  }
  void TearDown() override { global_variables.xmusub.release("xmusub"); }
  Reference ref;
};

TEST_F(MStepCbpp, OneSubjectWithObservationsGivesItsMeanBack) {
  GlobalVariables& g = global_variables;
  ASSERT_EQ(g.leneta, 1);
  int nbase = 0, nextra = 0, ncol = 0;
  getsaemcmatrixsize_(&nbase, &nextra, &ncol);
  // One base row and three extra: one coefficient to estimate.
  ASSERT_EQ(nbase, 1);
  ASSERT_EQ(nextra, 3);
  ASSERT_EQ(ncol, 4);
  g.omega(1, 1) = 4;
  updatedecomp();
  // Herds 2 to 15 lose their observations; only herd 1 is left.
  std::vector<int> kept(g.nsub + 2);
  for (int i = 1; i <= g.nsub + 1; ++i) kept[i] = g.newsub(i);
  for (int i = 3; i <= g.nsub + 1; ++i) g.newsub(i) = g.newsub(2);
  std::vector<double> means(g.nsub), atb(g.ntheta, 0.0);
  for (int s = 0; s < g.nsub; ++s) means[s] = 0.3 + s;
  means[0] = -1.7;
  int nparam = g.ntheta + g.leneta, maxiter = 10, map = 1;
  std::vector<int> islog(ncol, 0);
  testing::internal::CaptureStdout();
  lrtheta(&nparam, atb.data(), means.data(), &maxiter, islog.data(), &nbase, &nextra, &ncol,
          &map);
  testing::internal::GetCapturedStdout();
  for (int i = 1; i <= g.nsub + 1; ++i) g.newsub(i) = kept[i];
  EXPECT_NEAR(atb[0], -1.7, 1e-15);
  for (int b = 1; b < g.ntheta; ++b) EXPECT_EQ(atb[b], 0.0) << b;
  EXPECT_EQ(g.omegalcholinv(1, 1), 0.5);
  // The prediction of the first herd's mean: C row 1 times the coefficients.
  std::vector<double> coef = {0.25, 9, 9, 9};
  int s = 1;
  predetamu(&s, coef.data(), &nbase, &nextra, &ncol, &map);
  EXPECT_EQ(g.xmusub(1), 0.25);
}

TEST_F(MStepCbpp, OmegaVarianceOfOneRandomEffect) {
  GlobalVariables& g = global_variables;
  struct Case {
    double omega, mask, ratio;
  };
  const Case cases[] = {{0.41, 1, 1}, {0.41, 1, 1.7}, {2.5, -1, 0.6}, {0.41, 0, 1.3}};
  for (const Case& c : cases) {
    g.omega(1, 1) = c.omega;
    g.omegamask(1, 1) = c.mask;
    double ratio = c.ratio, unused = 0;
    stderromega(&unused, &ratio);
    const double want = 2 * c.omega * c.omega * c.ratio * c.ratio / g.nsub * std::fabs(c.mask);
    EXPECT_NEAR(standarderrorvariables.xbase(g.ntheta + 1), want, 1e-16)
        << c.omega << " " << c.mask << " " << c.ratio;
    for (int i = 1; i <= g.ntheta; ++i) EXPECT_EQ(standarderrorvariables.xbase(i), g.theta(i));
  }
}

}  // namespace
