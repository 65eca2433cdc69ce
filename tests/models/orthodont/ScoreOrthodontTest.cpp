// The score vectors of ZUDOD's standard errors on orthodont, against the
// closed-form derivatives of the joint objective by the thetas: with one
// sample of weight 1 the score is that gradient; with several samples each
// gradient is weighted by wtcond2(i) exp(-f_i), normalised (the joint
// density enters both through the integration's weights and here, as the
// engine has it); a zero weight gives neither weight nor term, a weight of at
// most 1e-10 a weight but no term. theta is left bitwise as it was, the
// outer product accumulates, and a stop request during the call leaves the
// score matrix alone.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engines/sampling/MStepRoutines.h"
#include "tests/models/orthodont/OrthodontMStep.h"

using namespace orthodont;

namespace {

class Score : public MStep {
 protected:
  // Samples of subject s near its conditional modes, one per column.
  std::vector<double> Samples(int s, int n) const {
    std::vector<double> d;
    for (int i = 0; i < n; ++i) {
      const std::vector<double> eta = EtaNear(s, 0.4 * (i - 1), -0.03 * i);
      d.insert(d.end(), eta.begin(), eta.end());
    }
    return d;
  }
  // The expected score: gradients weighted by wt(i) exp(-f(i)), normalised
  // over the samples with a positive weight, summed over those above 1e-10.
  std::vector<double> Expected(int s, const std::vector<double>& d,
                               const std::vector<double>& wt) const {
    const std::vector<double> th = Theta(), om = Omega();
    const Child& c = children[s - 1];
    std::vector<double> logw(wt.size(), -INFINITY);
    double top = -INFINITY;
    for (std::size_t i = 0; i < wt.size(); ++i) {
      if (wt[i] > 0) logw[i] = std::log(wt[i]) - Objective(c, th.data(), &d[2 * i], om.data());
      top = std::fmax(top, logw[i]);
    }
    double sum = 0;
    for (double l : logw) sum += std::exp(l - top);
    std::vector<double> score(4, 0.0);
    for (std::size_t i = 0; i < wt.size(); ++i) {
      if (!(wt[i] > 1e-10)) continue;
      const std::vector<double> grad = Gradient(c, th.data(), &d[2 * i]);
      for (int j = 0; j < 4; ++j) score[j] += std::exp(logw[i] - top) / sum * grad[j];
    }
    return score;
  }
  void Run(int s, std::vector<double> d, std::vector<double> wt) {
    int isub = s, n = static_cast<int>(wt.size());
    scoretheta(&isub, &n, d.data(), wt.data());
  }
  // The betas enter f quadratically: central differences are exact up to
  // rounding (of order 1e-16 |f| / step, larger for the step 1e-10 of a
  // theta at 0); CEps's difference has an error of order (0.01 CEps)^2.
  void ExpectScore(const std::vector<double>& want, double betaTol = 1e-7) const {
    const GlobalVariables& g = global_variables;
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(g.scorevec(j + 1), want[j], betaTol * (std::fabs(want[j]) + 1)) << j;
    EXPECT_NEAR(g.scorevec(4), want[3], 1e-3 * (std::fabs(want[3]) + 1));
  }
};

TEST_F(Score, OneSampleOfWeightOneGivesTheGradient) {
  const int s = refmodel::EngineSubject(104);
  const std::vector<double> d = Samples(s, 1);
  Run(s, d, {1.0});
  ExpectScore(Expected(s, d, {1.0}));
  const GlobalVariables& g = global_variables;
  EXPECT_EQ(g.izub, s);
  EXPECT_GT(std::fabs(g.scorevec(1)), 0.1);  // a sample away from the mode
}

TEST_F(Score, WeightsOfTheSamplesAsTheEngineHasThem) {
  const int s = refmodel::EngineSubject(203);
  const std::vector<double> d = Samples(s, 3);
  struct Case {
    const char* name;
    std::vector<double> wt;
  };
  const Case cases[] = {{"three weighted samples", {0.5, 0.3, 0.2}},
                        {"a sample of weight 0", {0.0, 0.6, 0.4}},
                        {"a sample of weight 1e-11", {0.6, 1e-11, 0.4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(s, d, c.wt);
    ExpectScore(Expected(s, d, c.wt));
  }
}

TEST_F(Score, ThetaStaysBitwiseAndTheOuterProductAccumulates) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  g.theta(2) = 0.0;  // a step of 1e-10
  g.theta(3) = -3.0;  // a step of 0.03
  const std::vector<double> before = Theta();
  const int s = refmodel::EngineSubject(110);
  const std::vector<double> d = Samples(s, 2);
  Run(s, d, {0.7, 0.3});
  EXPECT_EQ(std::memcmp(Theta().data(), before.data(), 4 * sizeof(double)), 0);
  EXPECT_EQ(g.sigmalchol, before[3]);
  EXPECT_EQ(g.sigmasq, before[3] * before[3]);
  const std::vector<double> first(g.scorevec.data(), g.scorevec.data() + 4);
  Run(s, d, {0.7, 0.3});
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b)
      EXPECT_EQ(z.scoremat(a, b), first[a - 1] * first[b - 1] + first[a - 1] * first[b - 1]);
  ExpectScore(Expected(s, d, {0.7, 0.3}), 1e-4);
}

// A stop before the call, and one between the terms (after the log weight
// of the single sample and the first two term runs): scorevec and the score
// matrix keep their values and every process learns of the stop.
TEST_F(Score, AStopRequestLeavesTheScoreMatrixAlone) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  const int s = refmodel::EngineSubject(101);
  const std::vector<double> d = Samples(s, 1);
  for (int k : {1, 4}) {
    SCOPED_TRACE(k);
    for (int j = 1; j <= 4; ++j) g.scorevec(j) = -1;
    for (int a = 1; a <= 4; ++a)
      for (int b = 1; b <= 4; ++b) z.scoremat(a, b) = 2;
    const std::vector<double> before = Theta();
    StopAtRun stop(k);
    SetCallbacks(&stop);
    testing::internal::CaptureStdout();
    Run(s, d, {1.0});
    testing::internal::GetCapturedStdout();
    SetCallbacks(nullptr);
    EXPECT_EQ(saveearlyvars.globalstop, 1);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(g.scorevec(j), -1);
    for (int a = 1; a <= 4; ++a)
      for (int b = 1; b <= 4; ++b) EXPECT_EQ(z.scoremat(a, b), 2);
    EXPECT_EQ(Theta(), before);
    earlystop_detail::stop.store(false);
    saveearlyvars.globalstop = 0;
  }
}

}  // namespace
