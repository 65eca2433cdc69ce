// The residual-error terms of the stochastic approximation EM engine, with a
// stub model of three observed variables: CObs with the main error term
// CEps (term 1, the last theta), EObs with EEps (term 0) and XObs without an
// error term. Each term's standard deviation is updated from its own
// observations only (the squared standardised residuals of the sweep), an
// observation without a term counts for the main one, and a model whose
// correction factor does not give a term its own variance is refused its
// separate update: its observations are pooled, its theta held, and the fit
// ends untrusted (ReturnCode 8).
#include <cmath>
#include <string>
#include <vector>

#include "driver/Tarvex.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalWork.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "engines/sampling/SaemResidualTerms.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

GlobalVariables& g = global_variables;

class SaemResidualTermsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    stubModel.fixefNames = {"tvV", "tvCl", "EEps", "CEps"};
    stubModel.thetaMap = {0, 1, 2, 3};
    stubModel.nError = 2;
    stubModel.obsNames = {"CObs", "EObs", "XObs"};
    stubModel.obsSigmaNames = {"CEps", "EEps", ""};
    stubModel.obsError = {1, 0, -1};
    stubModel.allowGaussian = 1;
    // The engine's correction of EEps: sigma (CEps, 0.2) over EEps (0.5).
    stubModel.vfCorrection = {0.4, 1.0};
    Size(8, {3, 3});
    params.assign(16, 0.0);
    args[0] = params.data();
    iaTheta2FixefErr = {0, 1, 2, 3};
    const double theta[4] = {1.0, 2.0, 0.5, 0.2};
    for (int j = 1; j <= 4; ++j) {
      g.theta(j) = theta[j - 1];
      g.thetalo(j) = j == 4 ? 0.001 : 0.0;
      g.thetahi(j) = 1e100;
    }
    g.sigmalchol = 0.2;
    g.sigmasq = 0.04;
    conditionalwork.FitObservations(g.nobsmax);
  }
  void TearDown() override {
    saemenginevariables = SaemEngineVariables();
    args[0] = nullptr;
    iaTheta2FixefErr.clear();
    EngineTest::TearDown();
  }
  // Subject s evaluated: its observed variables and squared standardised
  // residuals (observation 1, prediction 1 - sqrt(z), weight 1).
  void Evaluated(SaemResidualTerms& t, int s, const std::vector<int>& variables,
                 const std::vector<double>& z) {
    g.izub = s;
    for (std::size_t i = 0; i < z.size(); ++i) {
      const int k = g.newsub(s) + static_cast<int>(i);
      g.yobs(k) = 1.0;
      g.predvalue(k) = 1.0 - std::sqrt(z[i]);
      g.wtresidual(k) = 1.0;
      conditionalwork.whichObs[i] = variables[i];
    }
    SaemAddSubjectResiduals(t);
  }
  std::vector<double> params;
};

TEST_F(SaemResidualTermsTest, EachTermFromItsOwnObservations) {
  SaemResidualTerms t;
  SaemSetUpResidualTerms(t);
  ASSERT_TRUE(t.active);
  EXPECT_TRUE(t.unusable.empty());
  EXPECT_EQ(t.mainSlot, 1);
  EXPECT_EQ(t.theta, (std::vector<int>{3, 4}));
  EXPECT_EQ(t.termOfVariable, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(SaemResidualThetas(t), (std::vector<int>{3, 4}));
  // CObs 4 and 2, XObs 3 (the main term's: mean 3); EObs 0.25, 0.75, 0.5
  // (mean 0.5). Pooled, every one would have been scaled by 1.75.
  Evaluated(t, 1, {0, 1, 0}, {4.0, 0.25, 2.0});
  Evaluated(t, 2, {1, 2, 1}, {0.75, 3.0, 0.5});
  EXPECT_DOUBLE_EQ(SaemTermFactor(t, 1), 3.0);
  EXPECT_DOUBLE_EQ(SaemTermFactor(t, 0), 0.5);
  testing::internal::CaptureStdout();
  SaemUpdateResidualTerms(t, SaemTermFactor(t, t.mainSlot));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(g.sigmasq, 0.12);
  EXPECT_DOUBLE_EQ(g.theta(4), std::sqrt(0.12));
  EXPECT_DOUBLE_EQ(g.theta(3), 0.5 * std::sqrt(0.5));
  EXPECT_EQ(g.theta(1), 1.0);
  EXPECT_NE(out.find("new EEps="), std::string::npos) << out;
  // The model sees the new values.
  EXPECT_DOUBLE_EQ(params[2], g.theta(3));
  EXPECT_DOUBLE_EQ(params[3], g.theta(4));
}

TEST_F(SaemResidualTermsTest, TheMainDeviationKeepsItsLowerBound) {
  SaemResidualTerms t;
  SaemSetUpResidualTerms(t);
  Evaluated(t, 1, {0, 0, 0}, {1e-8, 1e-8, 1e-8});
  testing::internal::CaptureStdout();
  SaemUpdateResidualTerms(t, SaemTermFactor(t, t.mainSlot));
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(g.theta(4), 0.001001);
  EXPECT_EQ(g.sigmalchol, g.theta(4));
  EXPECT_EQ(g.theta(3), 0.5);  // no observation of EEps: kept
}

TEST_F(SaemResidualTermsTest, ACorrectionThatIsNotTheEnginesPoolsTheTermAndUntrustsTheFit) {
  stubModel.vfCorrection = {1.0, 1.0};  // EEps's variance would follow sigma
  SaemResidualTerms& t = saemenginevariables.terms;
  SaemSetUpResidualTerms(t);
  ASSERT_EQ(t.unusable.size(), 1u);
  EXPECT_NE(t.unusable[0].find("correction factor of EEps is 1, not CEps / EEps = 0.4"),
            std::string::npos)
      << t.unusable[0];
  EXPECT_EQ(t.termOfVariable, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(SaemResidualThetas(t), (std::vector<int>{4}));
  // The fit's verdict: settled iterations, a likelihood that did not fall,
  // and still ReturnCode 8 with the reason.
  SaemRun r;
  int maxiter = 20;
  r.maxiter = &maxiter;
  r.llstart = r.llinitial = r.llhires = -10;
  testing::internal::CaptureStderr();
  SaemJudgeFit(r);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.iexitcode, 8);
  EXPECT_NE(err.find("cannot keep the error terms apart"), std::string::npos) << err;
  stubModel.vfCorrection = {0.4, 1.0};
  SaemSetUpResidualTerms(t);
  testing::internal::CaptureStderr();
  SaemJudgeFit(r);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.iexitcode, 1);
}

TEST_F(SaemResidualTermsTest, AModelThatIsNotGaussianHasNoTermsToUpdate) {
  stubModel.allowGaussian = 0;
  SaemResidualTerms t;
  SaemSetUpResidualTerms(t);
  EXPECT_FALSE(t.active);
  EXPECT_TRUE(SaemResidualThetas(t).empty());
  SaemUpdateResidualTerms(t, 4.0);
  EXPECT_EQ(g.sigmasq, 0.04);
}

}  // namespace
