// The end of ZUDOD's M step (niteremzerocheck) on the model of this build
// (four random effects, eight thetas, the last the residual error): the new
// omega is the mean posterior covariance plus the covariance of the
// posterior means, frozen elements keep their values, masked-out elements
// are +0, the omega burn-in freezes omega for the first nomegaburn counted
// iterations (whatever the iteration limit), and the residual error is
// rescaled by the root of the weighted mean squared standardised residual.
#include <cmath>
#include <vector>

#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRoutines.h"
#include "tests/engine/HeldCovarianceCubic.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

using samplingtest::SmallRun;

class ZudodMStep : public SmallRun {
 protected:
  // A run of two subjects after an E step whose posterior means average 0.1
  // (mean outer product 0.05 on the diagonal) with mean posterior variance
  // 0.2, start omega 0.3 on the diagonal, epsfac 4.
  void SetUpStep(int loopcounter, int nomegaburn) {
    Make(4, 8, {3, 2});
    // The bridge's parameter vector, the thetas in its first places.
    if (!saved_) {
      savedArgs_ = args[0];
      savedMap_ = iaTheta2FixefErr;
      saved_ = true;
    }
    parameters_.assign(64, 0.0);
    args[0] = parameters_.data();
    iaTheta2FixefErr.assign(8, 0);
    for (int i = 0; i < 8; ++i) iaTheta2FixefErr[i] = i;
    GlobalVariables& g = global_variables;
    ZudodLocalVariables& z = zudodlocalvariables;
    int ne = 4, maxiter = 50, ns = 2;
    g.nsampset = 6;
    g.nchain = 1;
    g.accratio = 1;
    initvariableszudod(&ne, &maxiter, &ns);
    for (int i = 1; i <= 8; ++i) {
      g.theta(i) = 1.0 + i;
      g.thetalo(i) = -1e100;  // no bounds, as the start-up stores them
      g.thetahi(i) = 1e100;
    }
    for (int j = 1; j <= 4; ++j) {
      for (int i = 1; i <= 4; ++i) {
        g.omega(i, j) = i == j ? 0.3 : 0.0;
        g.omegamask(i, j) = i == j ? 1.0 : 0.0;
        z.scatterall(i, j) = i == j ? 0.05 : 0.01;
        z.omegasubmean(i, j) = i == j ? 0.2 : -0.02;
      }
      z.xmusubnewall(j) = 0.1;
    }
    z.epsfac = 4.0;
    z.npack = 12;
    g.loopcounter = loopcounter;
    g.nomegaburn = nomegaburn;
  }
  void Step() {
    std::vector<int> log(16, 0), muetamap(4, 0);
    int maxiter = 50, nb = 0, nx = 0, nc = 0;
    getsaemcmatrixsize_(&nb, &nx, &nc);
    niteremzerocheck(log.data(), &maxiter, &nb, &nx, &nc, muetamap.data());
  }
  void TearDown() override {
    releasevariableszudod();
    args[0] = savedArgs_;
    iaTheta2FixefErr = savedMap_;
    SmallRun::TearDown();
  }
  std::vector<double> parameters_;
  double* savedArgs_ = nullptr;
  std::vector<int> savedMap_;
  bool saved_ = false;
};

TEST_F(ZudodMStep, NewOmegaMaskFrozenElementsAndResidualError) {
  SetUpStep(1, 0);
  GlobalVariables& g = global_variables;
  g.omegamask(2, 2) = -1.0;  // frozen at its fixed value
  g.omegafreeze(2, 2) = 0.7;
  g.omegamask(3, 3) = -0.5;  // half the new estimate
  Step();
  // 0.2 + (0.05 - 0.1^2) on the diagonal.
  EXPECT_DOUBLE_EQ(g.omega(1, 1), 0.24);
  EXPECT_EQ(g.omega(2, 2), 0.7);
  EXPECT_DOUBLE_EQ(g.omega(3, 3), 0.12);
  // Off the diagonal the mask is 0: +0, not the -0 of the negative estimate.
  EXPECT_EQ(g.omega(2, 1), 0.0);
  EXPECT_FALSE(std::signbit(g.omega(2, 1)));
  // ratiolouis = (0.2 + 0.04) / 0.04.
  EXPECT_DOUBLE_EQ(zudodlocalvariables.ratiolouis(1), 6.0);
  // The residual error doubles (sqrt 4); the other thetas do not move.
  EXPECT_EQ(g.theta(8), 18.0);
  EXPECT_EQ(g.sigmalchol, 18.0);
  EXPECT_EQ(g.theta(1), 2.0);
}

// The covariance of random effects 1 and 2 frozen at 0.1, outside the
// diagonal structure: the new variances are the maximum of the expected
// complete-data likelihood with it held (the moments 0.24 and -0.02 give
// both 0.3101), the others the moments' 0.24. Before, all four were 0.24:
// the moments with 0.1 written over their covariance.
TEST_F(ZudodMStep, FrozenCovarianceIsHeldAndTheVariancesFollowIt) {
  SetUpStep(1, 0);
  GlobalVariables& g = global_variables;
  g.omegamask(2, 1) = g.omegamask(1, 2) = -1.0;
  g.omegafreeze(2, 1) = g.omegafreeze(1, 2) = 0.1;
  g.omega(2, 1) = g.omega(1, 2) = 0.1;
  Step();
  const auto want = HeldCovarianceVariances(0.24, 0.24, -0.02, 0.1);
  EXPECT_NEAR(g.omega(1, 1), want.first, 1e-14);
  EXPECT_NEAR(g.omega(2, 2), want.second, 1e-14);
  EXPECT_NEAR(want.first, 0.3101, 1e-4);
  EXPECT_EQ(g.omega(2, 1), 0.1);
  EXPECT_EQ(g.omega(1, 2), 0.1);
  EXPECT_DOUBLE_EQ(g.omega(3, 3), 0.24);
  EXPECT_EQ(g.omega(3, 1), 0.0);
  // The moments stay as the E step made them.
  EXPECT_DOUBLE_EQ(zudodlocalvariables.omegasubmean(1, 1), 0.24);
}

// Burn-in of three counted iterations: omega keeps its values in iteration
// 3 and moves in iteration 4; without a burn-in it moves in iteration 1.
TEST_F(ZudodMStep, OmegaBurnInFreezesOmegaThroughItsLastIteration) {
  const int cases[][2] = {{3, 3}, {4, 3}, {1, 0}};
  const double expected[] = {0.3, 0.24, 0.24};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      releasevariableszudod();
      samplingtest::ReleaseState();
    }
    SetUpStep(cases[k][0], cases[k][1]);
    Step();
    EXPECT_DOUBLE_EQ(global_variables.omega(1, 1), expected[k]) << k;
  }
}

// A non-finite residual scale keeps the residual error.
TEST_F(ZudodMStep, ResidualScaleThatIsNotANumberKeepsSigma) {
  SetUpStep(1, 0);
  zudodlocalvariables.epsfac = NAN;
  Step();
  EXPECT_EQ(global_variables.theta(8), 9.0);
}

}  // namespace

namespace {

using ZudodStartUp = samplingtest::ScratchRun;

// A model the engine cannot fit ends the run with the model exception
// (status 1 through the driver, whose one "Error: " line carries its text:
// why, and what to do), never with an evaluation-only result; the engine log
// keeps its block.
TEST_F(ZudodStartUp, ModelNotSuitableFailsTheRun) {
  testing::internal::CaptureStderr();
  std::string message;
  try {
    zudodmodelnotsuitable();
  } catch (const CModelException* e) {
    message = e->GetErrorMessage();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(message.rfind("Model not suitable for ZUDOD analysis: ", 0), 0u) << message;
  EXPECT_NE(message.find("CanUseSAEM returns 0"), std::string::npos) << message;
  EXPECT_NE(message.find("/m 5"), std::string::npos) << message;
  const std::string log = LogText();
  EXPECT_NE(log.find("FATAL ERROR IN ZUDOD!\nModel not suitable for ZUDOD analysis"),
            std::string::npos)
      << log;
}

}  // namespace
