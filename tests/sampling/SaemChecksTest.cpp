// The checks of a fit of the stochastic approximation EM engine, on the model
// of this build (thetas CMultStdev, tvVmax, tvKm, tvV, tvKa, K12, K21, CEps;
// the regression moves tvVmax, tvV, tvKm and tvKa, the M step CEps): the
// warning that names the thetas its iterations keep, and the return code
// from histories of the estimates made up here. Estimates whose last tenth
// scatter about their averages pass (1); one that still drifts, too few
// iterations to tell, a likelihood that fell by more than 1 from the start
// or from the initial estimates, or is not a number, fail (8) with a warning
// that names the cause (an estimate that drifts in a fit that went worse is
// not said to be mended by more iterations); a stopped run keeps its 6 and an
// evaluation its 0.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineArray.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "tests/sampling/SaemRunSetup.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

class SaemChecks : public samplingtest::SmallRun {
 protected:
  static constexpr int kEta = 4, kTheta = 8;

  void SetUp() override {
    SmallRun::SetUp();
    Make(kEta, kTheta, {3, 2, 4});
    GlobalVariables& g = global_variables;
    const char* thetas[kTheta] = {"CMultStdev", "tvVmax", "tvKm", "tvV",
                                  "tvKa",       "K12",    "K21",  "CEps"};
    const char* etas[kEta] = {"nVmax", "nV", "nKm", "nKa"};
    CreateBlankTexts(g.fixedeffectnames, "fixedeffectnames", kTheta);
    CreateBlankTexts(g.randomeffectnames, "randomeffectnames", kEta);
    for (int j = 1; j <= kTheta; ++j) SetText(g.fixedeffectnames(j), thetas[j - 1]);
    for (int i = 1; i <= kEta; ++i) SetText(g.randomeffectnames(i), etas[i - 1]);
    for (int j = 1; j <= kEta; ++j)
      for (int i = 1; i <= kEta; ++i) g.omegamask(i, j) = i == j ? 1.0 : 0.0;
    for (int j = 1; j <= kTheta; ++j) g.theta(j) = j + 1.0;
    // No bounds, stored as the engine start-up stores absent ones (equal
    // bounds would hold a theta, which no warning names).
    for (int j = 1; j <= kTheta; ++j) {
      g.thetalo(j) = -1e100;
      g.thetahi(j) = 1e100;
    }
    samplingtest::StartSaemRun(run_, &maxiter_);
  }

  // The run's iterations, each leaving thetas and omega about fixed values
  // (a deterministic wobble), tvKm also drifting by `drift` per iteration,
  // averaged as the M step averages them; then the final likelihood `fall`
  // below the one at the start of the iterations (-LL 100), that of the
  // initial estimates `initial` (kept: the iterations started there), and
  // the judgement. Returns the warnings.
  std::string Judge(int iterations, double drift, double fall, double initial = 100,
                    bool kept = false) {
    GlobalVariables& g = global_variables;
    maxiter_ = iterations;
    run_.thetasave.assign(SAEM_MAX_THETA, 0.0);
    run_.omegasave.assign(kEta * kEta, 0.0);
    run_.tenthcount = 0;
    for (int k = 1; k <= iterations; ++k) {
      for (int j = 1; j <= kTheta; ++j) {
        g.theta(j) = j + 1.0 + 0.05 * std::sin(1.3 * k + j);
        if (j == 3) g.theta(j) += drift * k;
        run_.thetasave[j - 1] += (g.theta(j) - run_.thetasave[j - 1]) / k;
      }
      for (int i = 1; i <= kEta; ++i) {
        g.omega(i, i) = 0.5 + 0.02 * std::sin(0.7 * k + i);
        double& save = run_.omegasave[(i - 1) * (kEta + 1)];
        save += (g.omega(i, i) - save) / k;
      }
      SaemFollowIteration(run_, k);
      run_.done = k;
    }
    run_.llstart = kept ? -initial : -100;
    run_.llinitial = -initial;
    run_.startkept = kept;
    run_.llhires = run_.llstart - fall;
    g.enginewarnings.clear();
    testing::internal::CaptureStderr();
    SaemJudgeFit(run_);
    return testing::internal::GetCapturedStderr();
  }

  SaemRun run_;
  int maxiter_ = 0;
};

TEST_F(SaemChecks, WarningNamesTheThetasTheIterationsKeep) {
  testing::internal::CaptureStderr();
  SaemWarnHeldThetas(run_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run_.moved, (std::vector<int>{2, 3, 4, 5, 8}));
  EXPECT_EQ(err.rfind("Warning: SAEM keeps CMultStdev, K12 and K21 at the values its start-up "
                      "gave them (2, 7 and 8): its iterations move only the typical values "
                      "of the random effects, omega and CEps, ",
                      0),
            0u)
      << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1);
  // The same text in the engine log and for the report.
  ASSERT_EQ(global_variables.enginewarnings.size(), 1u);
  EXPECT_EQ("Warning: " + global_variables.enginewarnings[0] + "\n", err);
  EXPECT_NE(LogText().find(err), std::string::npos);
}

TEST_F(SaemChecks, ReturnCodeByHistory) {
  testing::internal::CaptureStderr();
  SaemWarnHeldThetas(run_);
  testing::internal::GetCapturedStderr();
  struct Case {
    const char* what;
    int iterations;
    double drift, fall;
    int code;
    const char* words;  // in the warning (none when empty)
    double initial = 100;  // -LL of the initial estimates
    bool kept = false;     // the iterations started from them
    const char* absent = nullptr;  // words not in the warning
  };
  const Case cases[] = {
      {"settled", 100, 0, 0, 1, ""},
      {"settled, the likelihood within 1 of the start", 300, 0, 0.9, 1, ""},
      {"tvKm still drifting", 100, 0.01, 0, 8,
       "in the last tenth of its 100 iterations tvKm lies away from its average"},
      {"too few iterations", 19, 0, 0, 8, "its 19 iterations are too few"},
      {"the likelihood fell", 100, 0, 1.5, 8, "their -LL, 101.5, is above the -LL where its "
                                               "iterations started, 100"},
      {"no likelihood", 100, 0, NAN, 8, "their -LL is not a finite number"},
      {"above the initial estimates, below the start-up's end", 100, 0, 0, 8,
       "their -LL, 100, is above the -LL of the initial estimates, 90 (both by importance "
       "sampling): the fit ended worse than it started.", 90, false,
       "where its iterations started"},
      {"within 1 of the initial estimates", 100, 0, 0, 1, "", 99.5},
      {"above the initial estimates, where the iterations started", 100, 0, 1.5, 8,
       "their -LL, 101.5, is above the -LL of the initial estimates, 100, where its iterations "
       "started (both", 100, true, "is above the -LL where its iterations started"},
      {"drifting in a fit that went worse", 100, 0.01, 1.5, 8,
       "by more than twice its spread there, so the iterations had not settled (tvKm: average",
       100, false, "Raise /n"},
  };
  for (const Case& c : cases) {
    global_variables.iexitcode = 0;
    const std::string err = Judge(c.iterations, c.drift, c.fall, c.initial, c.kept);
    if (c.absent) EXPECT_EQ(err.find(c.absent), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(global_variables.iexitcode, c.code) << c.what << "\n" << err;
    if (c.words[0] == 0) {
      EXPECT_EQ(err, "") << c.what;
      continue;
    }
    EXPECT_EQ(err.rfind("Warning: The SAEM estimates cannot be trusted (ReturnCode = 8): ", 0),
              0u)
        << c.what << "\n" << err;
    EXPECT_NE(err.find(c.words), std::string::npos) << c.what << "\n" << err;
  }
  // A drift is cured by more iterations only in a fit that did not go worse.
  EXPECT_NE(Judge(100, 0.01, 0).find("Raise /n, or start from better initial estimates."),
            std::string::npos);
  const std::string worse = Judge(100, 0.01, 1.5);
  EXPECT_NE(worse.find("), and as their -LL ended above that of their start (below), they "
                       "drift away from a better fit, which raising /n does not mend."),
            std::string::npos)
      << worse;
  // Twenty iterations are the fewest whose last tenth has a spread.
  EXPECT_EQ(Judge(20, 0, 0).find("too few"), std::string::npos);
  // A stopped run keeps its code and is not judged; nor is an evaluation.
  run_.stopped = true;
  global_variables.iexitcode = 6;
  EXPECT_EQ(Judge(100, 0.01, 5), "");
  EXPECT_EQ(global_variables.iexitcode, 6);
  run_.stopped = false;
  global_variables.iexitcode = 0;
  EXPECT_EQ(Judge(0, 0, 5), "");
  EXPECT_EQ(global_variables.iexitcode, 0);
}

TEST_F(SaemChecks, OmegaElementsAreNamedByTheirRandomEffects) {
  testing::internal::CaptureStderr();
  SaemWarnHeldThetas(run_);
  testing::internal::GetCapturedStderr();
  GlobalVariables& g = global_variables;
  // nKm's variance jumps for the last tenth of the iterations.
  maxiter_ = 100;
  run_.thetasave.assign(SAEM_MAX_THETA, 0.0);
  run_.omegasave.assign(kEta * kEta, 0.0);
  for (int k = 1; k <= 100; ++k) {
    for (int j = 1; j <= kTheta; ++j) run_.thetasave[j - 1] = g.theta(j);
    for (int i = 1; i <= kEta; ++i) {
      g.omega(i, i) = i == 3 && k > 90 ? 0.9 + 0.01 * std::sin(k) : 0.5;
      double& save = run_.omegasave[(i - 1) * (kEta + 1)];
      save += (g.omega(i, i) - save) / k;
    }
    SaemFollowIteration(run_, k);
  }
  testing::internal::CaptureStderr();
  SaemJudgeFit(run_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.iexitcode, 8);
  EXPECT_NE(err.find("iterations omega(nKm,nKm) lies away from its average"), std::string::npos)
      << err;
  EXPECT_NE(err.find("omega(nKm,nKm): average 0.53981, last tenth 0.8981"), std::string::npos) << err;
}

}  // namespace
