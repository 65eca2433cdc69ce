// The M step of the stochastic approximation EM engine and the hand-off of
// its averages, on the model of this build and the bundled example's
// subjects: four random effects whose
// typical values are log-scale thetas (C matrix the identity, columns
// tvVmax, tvV, tvKm, tvKa, then CMultStdev, K12, K21 without a random
// effect), eight thetas, the last the residual deviation. A step moves a
// log-scale theta by the factor exp(mean random effect) and shifts the chains
// back by as much; the thetas without a random effect keep their values; the
// residual variance is rescaled by the mean squared standardised residual;
// after two iterations the estimates are the means of the two (the residual
// deviation: the second), and an omega element the model's structure leaves
// out stays exactly 0.
#include <cmath>
#include <vector>

#include "driver/Tarvex.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "tests/engine/HeldCovarianceCubic.h"
#include "tests/models/ModelData.h"
#include "tests/sampling/SaemRunSetup.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

class SaemMStepRun : public samplingtest::ScratchRun {
 protected:
  static constexpr int kEta = 4, kTheta = 8;

  void SetUp() override {
    ScratchRun::SetUp();
    // The bundled example's subjects (30), read once per process.
    static bool read = false;
    if (!read) {
      refmodel::ReadModelData(TARVEX_SOURCE_DIR "/examples/cols.txt",
                              TARVEX_SOURCE_DIR "/examples/data.csv", 8);
      read = true;
    }
    // The name tables of an earlier test's sizing live on; sized afresh.
    standarderrorvariables = StandardErrorVariables();
    refmodel::SizeEngineForData();
    GlobalVariables& g = global_variables;
    nsub_ = g.nsub;
    g.xmusub.create("xmusub", g.npackglobal);
    for (int i = 1; i <= kTheta; ++i) {
      g.theta(i) = 1.0 + i;
      g.thetalo(i) = -1e100;  // no bounds, as the start-up stores them
      g.thetahi(i) = 1e100;
    }
    settheta_(g.theta.data());
    g.sigmasq = 81.0;  // theta 8 = 9
    g.sigmalchol = 9.0;
    for (int j = 1; j <= kEta; ++j)
      for (int i = 1; i <= kEta; ++i) {
        g.omega(i, j) = i == j ? 0.5 : 0.0;
        g.omegamask(i, j) = i == j ? 1.0 : 0.0;
      }
    updatedecomp();
    maxiter_ = 2;
    samplingtest::StartSaemRun(run_, &maxiter_);
  }
  void TearDown() override {
    SaemCloseNumberedFiles();
    ScratchRun::TearDown();
  }

  // The statistics of a sweep call: every subject's mean random effects,
  // the pooled covariance (0 off the diagonal, as the mask makes it) and the
  // residual factor.
  void SweepGave(const std::vector<double>& meanEta, double variance, double zsummer) {
    GlobalVariables& g = global_variables;
    for (int s = 0; s < nsub_; ++s)
      for (int i = 0; i < kEta; ++i) run_.eta_mean2[i + s * kEta] = meanEta[i];
    for (int j = 1; j <= kEta; ++j)
      for (int i = 1; i <= kEta; ++i) g.omegasubnew(i, j) = i == j ? variance * i : 0.0;
    saemenginevariables.zsummer = zsummer;
  }
  void Step(int k) {
    testing::internal::CaptureStdout();
    ::SaemMStep(run_, k);
    testing::internal::GetCapturedStdout();
  }

  SaemRun run_;
  int maxiter_ = 0, nsub_ = 0;
};

TEST_F(SaemMStepRun, LogScaleStepsAndTheThetasTheyLeave) {
  GlobalVariables& g = global_variables;
  ASSERT_EQ(getntheta_(), kTheta);
  ASSERT_EQ(allowgaussianfit_(), 1);
  ASSERT_EQ(run_.nbasetheta - run_.nextraeta, 4);
  // Mean random effects ln 2 (tvVmax doubles), 0 (tvV stays), -ln 4
  // (tvKm quarters), 0.25 (tvKa times e^0.25).
  const double shift[kEta] = {std::log(2.0), 0.0, -std::log(4.0), 0.25};
  SweepGave({shift[0], shift[1], shift[2], shift[3]}, 0.3, 4.0);
  Step(1);
  EXPECT_NEAR(g.theta(2), 2 * 3.0, 1e-13);
  EXPECT_EQ(g.theta(4), 5.0);
  EXPECT_NEAR(g.theta(3), 4.0 / 4, 1e-13);
  EXPECT_NEAR(g.theta(5), 6.0 * std::exp(0.25), 1e-13);
  // CMultStdev, K12 and K21 carry no random effect.
  EXPECT_EQ(g.theta(1), 2.0);
  EXPECT_EQ(g.theta(6), 7.0);
  EXPECT_EQ(g.theta(7), 8.0);
  // The residual variance times 4: the deviation doubles, in theta 8 too.
  EXPECT_EQ(g.sigmasq, 324.0);
  EXPECT_EQ(g.theta(8), 18.0);
  // The chains keep the subjects' parameters: each moves back by the step.
  for (int s = 0; s < nsub_; ++s)
    for (int i = 0; i < kEta; ++i)
      EXPECT_NEAR(run_.samplemcmc2[i + s * kEta], 0.1 - shift[i], 1e-13) << s << " " << i;
  // Omega is the pooled covariance of the sweep.
  EXPECT_EQ(g.omega(3, 3), 0.3 * 3);
  EXPECT_EQ(g.omega(3, 1), 0.0);
}

// The covariance of random effects 1 and 2 frozen at 0.1, outside the
// diagonal structure, where the chains' covariance is -0.05: omega and the
// iterations' average take the maximum with it held (variances 0.3 and 0.6
// become 0.3421 and 0.6841), not the chains' variances with 0.1 written
// over their covariance.
TEST_F(SaemMStepRun, FrozenCovarianceIsHeldAndTheVariancesFollowIt) {
  GlobalVariables& g = global_variables;
  g.omegamask(2, 1) = g.omegamask(1, 2) = -1.0;
  g.omegafreeze(2, 1) = g.omegafreeze(1, 2) = 0.1;
  g.omega(2, 1) = g.omega(1, 2) = 0.1;
  updatedecomp();
  SweepGave({0, 0, 0, 0}, 0.3, 1.0);
  g.omegasubnew(2, 1) = g.omegasubnew(1, 2) = -0.05;
  Step(1);
  const auto want = HeldCovarianceVariances(0.3, 0.6, -0.05, 0.1);
  EXPECT_NEAR(g.omega(1, 1), want.first, 1e-14);
  EXPECT_NEAR(g.omega(2, 2), want.second, 1e-14);
  EXPECT_NEAR(want.first, 0.3421, 1e-4);
  EXPECT_EQ(g.omega(2, 1), 0.1);
  EXPECT_EQ(g.omega(3, 3), 0.3 * 3);
  EXPECT_EQ(g.omega(4, 2), 0.0);
  for (int j = 1; j <= kEta; ++j)
    for (int i = 1; i <= kEta; ++i)
      EXPECT_EQ(run_.omegasave[(std::size_t)(i - 1 + (j - 1) * kEta)], g.omega(i, j)) << i << j;
}

TEST_F(SaemMStepRun, TwoIterationsHandOffTheirMeans) {
  GlobalVariables& g = global_variables;
  SweepGave({std::log(2.0), 0, 0, 0}, 0.2, 4.0);
  Step(1);
  const std::vector<double> first(&g.theta(1), &g.theta(1) + kTheta);
  SweepGave({std::log(3.0), 0, 0, 0}, 0.4, 0.25);
  Step(2);
  const std::vector<double> second(&g.theta(1), &g.theta(1) + kTheta);
  EXPECT_NEAR(second[1], 3.0 * 2 * 3, 1e-12);
  EXPECT_EQ(second[7], 9.0);  // 18 times the root of 0.25
  testing::internal::CaptureStdout();
  SaemHandOff(run_);
  testing::internal::GetCapturedStdout();
  for (int j = 0; j < kTheta - 1; ++j)
    EXPECT_NEAR(g.theta(j + 1), (first[j] + second[j]) / 2, 1e-12) << j;
  // The packed vector carries the residual deviation of the last iteration,
  // not the mean of 18 and 9.
  EXPECT_EQ(g.xbestloglike(kTheta), 9.0);
  for (int j = 1; j <= kEta; ++j)
    for (int i = 1; i <= kEta; ++i) {
      const double expected = i == j ? (0.2 + 0.4) / 2 * i : 0.0;
      EXPECT_NEAR(g.omega(i, j), expected, 1e-15) << i << " " << j;
      if (i != j) {
        EXPECT_EQ(g.omega(i, j), 0.0);
        EXPECT_EQ(run_.omegasave[(i - 1) + (j - 1) * kEta], 0.0);
        if (i > j) {
          EXPECT_EQ(g.omegalchol(i, j), 0.0);
        }
      }
    }
}

}  // namespace
