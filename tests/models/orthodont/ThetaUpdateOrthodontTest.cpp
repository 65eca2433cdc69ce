// The objective over the resampled random effects and the theta update on
// orthodont: the objective is the sum of the closed-form joint objectives of
// every subject's draws; the update moves the bare theta dB0dMale to the
// closed-form minimiser of that sum while the engine's gradients hold the
// others, prints one start and one final line, keeps the minimiser's factor
// in flathess and leaves the minimiser's switches as it found them, also
// when a stop request ends it, which leaves theta as it was. A bound between
// the start and that minimiser holds the theta within it after every call
// (the step is taken again in the bound-mapped coordinates), and successive
// calls bring it to the bound.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engines/sampling/MStepRoutines.h"
#include "tests/models/orthodont/OrthodontMStep.h"

using namespace orthodont;

namespace {

class ThetaUpdate : public MStep {
 protected:
  void SetUp() override {
    MStep::SetUp();
    GlobalVariables& g = global_variables;
    ZudodLocalVariables& z = zudodlocalvariables;
    for (int s = 1; s <= g.nsub; ++s)
      for (int c = 1; c <= g.nchain; ++c) {
        const double sign = c == 1 ? 1 : -1;
        const std::vector<double> eta = EtaNear(s, 0.3 * sign, 0.02 * sign * (s % 3));
        const long long col = static_cast<long long>(s - 1) * g.nchain + c;
        z.samplesir(1, col) = eta[0];
        z.samplesir(2, col) = eta[1];
      }
    z.itypetheta.create("itypetheta", 2 * g.ntheta);
    const int kinds[4] = {0, 1, 0, 3};
    for (int i = 1; i <= 4; ++i) z.itypetheta(i) = kinds[i - 1];
  }
  void TearDown() override {
    zudodlocalvariables.itypetheta.release("itypetheta");
    MStep::TearDown();
  }
  // The closed-form objective over the draws at theta x, skipping subject
  // `without` (0: none).
  double Expected(const std::vector<double>& x, int without = 0) const {
    const GlobalVariables& g = global_variables;
    const std::vector<double> om = Omega();
    double f = 0;
    for (int s = 1; s <= g.nsub; ++s) {
      if (s == without) continue;
      for (int c = 1; c <= g.nchain; ++c) {
        const long long col = static_cast<long long>(s - 1) * g.nchain + c;
        const double eta[2] = {zudodlocalvariables.samplesir(1, col),
                               zudodlocalvariables.samplesir(2, col)};
        f += Objective(children[s - 1], x.data(), eta, om.data());
      }
    }
    return f;
  }
  // The minimiser over dB0dMale of the objective with the other thetas held.
  double BestMaleShift(const std::vector<double>& x) const {
    const GlobalVariables& g = global_variables;
    double sum = 0, count = 0;
    for (int s = 1; s <= g.nsub; ++s) {
      const Child& ch = children[s - 1];
      if (ch.male == 0) continue;
      for (int c = 1; c <= g.nchain; ++c) {
        const long long col = static_cast<long long>(s - 1) * g.nchain + c;
        const double e0 = zudodlocalvariables.samplesir(1, col);
        const double e1 = zudodlocalvariables.samplesir(2, col);
        for (std::size_t k = 0; k < ch.age.size(); ++k) {
          sum += ch.dist[k] - x[0] - e0 - (x[2] + e1) * (ch.age[k] - 11);
          count += 1;
        }
      }
    }
    return sum / count;
  }
};

TEST_F(ThetaUpdate, ObjectiveIsTheSumOverTheDrawsOfTheJointObjective) {
  GlobalVariables& g = global_variables;
  int n = g.ntheta;
  std::vector<double> x = {22.5, 2.4, 0.7, 1.4};
  double f = 0;
  fcnefmpi(&n, x.data(), &f);
  const double want = Expected(x);
  EXPECT_NEAR(f, want, 1e-12 * std::fabs(want));
  EXPECT_EQ(Theta(), x);
  EXPECT_EQ(g.sigmalchol, 1.4);
  EXPECT_EQ(g.sigmasq, 1.4 * 1.4);
  // A subject without observations contributes nothing.
  const int kept = g.newsub(6);
  g.newsub(6) = g.newsub(5);
  fcnefmpi(&n, x.data(), &f);
  g.newsub(6) = kept;
  const double without = Expected(x, 5);
  EXPECT_NEAR(f, without, 1e-12 * std::fabs(without));
  // No draws: nothing to add.
  g.nchain = 0;
  fcnefmpi(&n, x.data(), &f);
  EXPECT_EQ(f, 0.0);
  g.nchain = 2;
  // A stop request during the draws of subject 3: 0 and the shared stop.
  StopAtRun stop(5);
  SetCallbacks(&stop);
  testing::internal::CaptureStdout();
  fcnefmpi(&n, x.data(), &f);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(saveearlyvars.globalstop, 1);
  EXPECT_EQ(stop.Runs(), 5);
}

TEST_F(ThetaUpdate, MovesTheBareThetaToTheMinimiserOverTheDraws) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  const std::vector<double> before = Theta();
  const double best = BestMaleShift(before);
  g.ibluphess = 1;
  for (int iflathess : {0, 1}) {
    SCOPED_TRACE(iflathess);
    g.iflathess = iflathess;
    for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = before[i - 1];
    g.theta(2) = 1.0;  // away from the optimum
    z.insidenpsir = 1;
    double f = 0;
    testing::internal::CaptureStdout();
    npsir(&f);
    const std::string out = testing::internal::GetCapturedStdout();
    z.insidenpsir = 0;
    EXPECT_EQ(Occurrences(out, "NPsir start obj.value="), 1) << out;
    EXPECT_EQ(Occurrences(out, "NPsir final obj.value="), 1) << out;
    EXPECT_EQ(g.ibluphess, 1);
    EXPECT_EQ(g.iflathess, iflathess);
    const std::vector<double> after = Theta();
    EXPECT_NEAR(after[1], best, 1e-6 * std::fabs(best));
    for (int i : {0, 2, 3}) EXPECT_NEAR(after[i], before[i], 1e-12 * std::fabs(before[i])) << i;
    EXPECT_NEAR(f, Expected(after), 1e-9 * std::fabs(f));
    // The factor the minimiser last computed, lower triangle only.
    EXPECT_GT(g.flathess(2, 2), 0.0);
    for (int j = 1; j <= g.ntheta; ++j)
      for (int i = 1; i < j; ++i) EXPECT_EQ(g.flathess(i, j), 0.0) << i << "," << j;
  }
}

TEST_F(ThetaUpdate, ABoundShortOfTheMinimiserHoldsTheThetaWithinIt) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  const std::vector<double> before = Theta();
  const double best = BestMaleShift(before);
  struct Case {
    const char* name;
    double start, lo, hi, bound;  // bound: the one that holds the theta
  };
  const Case cases[] = {
      {"an upper bound below the minimiser", best - 1.5, -1e100, best - 0.5, best - 0.5},
      {"both bounds, the upper one binding", best - 1.5, best - 3.0, best - 0.5, best - 0.5},
      {"a lower bound above the minimiser", best + 1.5, best + 0.4, 1e100, best + 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = before[i - 1];
    g.theta(2) = c.start;
    g.thetalo(2) = c.lo;
    g.thetahi(2) = c.hi;
    g.typxtheta(2) = std::fabs(c.start);  // as the engine start-up sets it
    z.insidenpsir = 1;
    double f = 0;
    // Four calls, as four iterations make them (the first from the
    // default Hessian, the others from the factor the one before left);
    // each leaves the theta within its bounds.
    testing::internal::CaptureStdout();
    for (int call = 1; call <= 4; ++call) {
      g.iflathess = call > 1 ? 1 : 0;
      npsir(&f);
      EXPECT_GE(g.theta(2), c.lo) << call;
      EXPECT_LE(g.theta(2), c.hi) << call;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    z.insidenpsir = 0;
    g.thetalo(2) = -1e100;
    g.thetahi(2) = 1e100;
    EXPECT_EQ(Occurrences(out, "NPsir final obj.value="), 4) << out;
    const double after = g.theta(2);
    // Most of the way from the start to the bound.
    EXPECT_LT(std::fabs(after - c.bound), 0.1 * std::fabs(c.start - c.bound)) << after;
  }
}

TEST_F(ThetaUpdate, AStopKeepsTheFactorPrintsNoFinalLineAndRestoresTheSwitches) {
  GlobalVariables& g = global_variables;
  for (int j = 1; j <= g.ntheta; ++j)
    for (int i = 1; i <= g.ntheta; ++i) g.flathess(i, j) = i == j ? 0.5 : 0.0;
  g.ibluphess = 1;
  g.iflathess = 1;
  g.theta(2) = 1.0;
  zudodlocalvariables.insidenpsir = 1;
  // The start value and the gradient of the one free theta (two draws of
  // each subject each), then the stop in the first line search.
  StopAtRun stop(2 * (2 * g.nsub) + 3);
  SetCallbacks(&stop);
  const std::vector<double> entered = Theta();
  double f = 0;
  testing::internal::CaptureStdout();
  npsir(&f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(saveearlyvars.globalstop, 1);
  // Theta as it was entered with, never the minimiser's unfinished point.
  EXPECT_EQ(Theta(), entered);
  EXPECT_EQ(g.sigmalchol, entered[3]);
  EXPECT_EQ(Occurrences(out, "NPsir start obj.value="), 1) << out;
  EXPECT_EQ(Occurrences(out, "NPsir final obj.value="), 0) << out;
  EXPECT_EQ(g.ibluphess, 1);
  EXPECT_EQ(g.iflathess, 1);
  for (int j = 1; j <= g.ntheta; ++j)
    for (int i = 1; i <= g.ntheta; ++i) EXPECT_EQ(g.flathess(i, j), i == j ? 0.5 : 0.0);
}

}  // namespace
