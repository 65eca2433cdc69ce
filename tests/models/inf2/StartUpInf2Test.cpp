// A user's model (two compartments, a zero-order infusion, combined error)
// whose start-up steps once threw its sound start away: the first pass of
// SAEM's start-up, and of the MAP-NP start, fits the thetas to the pooled
// data with every random effect at 0, which on these data runs tvlV1 from
// 2.5 to -18.6 (V1 about 1e-8, the pooled objective's plateau), and the fits
// never came back (SAEM: ReturnCode 8 at -LL 1048.5, tvlV1 -14.1, a warning
// that told the user to raise /n; method 3 with /xmapnp 3: ReturnCode 9 at
// 1040.5). The start-up now keeps the initial estimates where its passes end
// above them, and the fits end near method 3's optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

struct Fit {
  childprocess::Outcome run;
  std::string report;
  double code = NAN, minusll = NAN, tvlV1 = NAN;
};

// The model from its own start by method with /n iterations, more words
// after them.
Fit FitFromOwnStart(const char* method, const char* iterations,
                    const std::vector<std::string>& more = {}) {
  datatest::TempDir dir;
  std::vector<std::string> words{TARVEX_MODEL_EXE, "/m", method, "/n", iterations};
  words.insert(words.end(), more.begin(), more.end());
  words.insert(words.end(), {kModelDir + "/cols.txt", kModelDir + "/data.csv", "out.txt"});
  Fit f;
  f.run = childprocess::Run(dir.path(), words);
  f.report = testtext::ReadAll(dir.Path("out.txt"));
  f.code = testtext::NumberAfter(f.report, "ReturnCode = ");
  f.minusll = -testtext::NumberAfter(f.report, "LogLikelihood = ");
  f.tvlV1 = testtext::NumberAfter(f.report, "theta[1] = ");
  return f;
}

double MethodThreeOptimum() {
  const Fit f = FitFromOwnStart("3", "300");
  EXPECT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_GE(f.code, 1);
  EXPECT_LE(f.code, 3);
  return f.minusll;
}

// SAEM from the model's own start, 50 iterations (the end is as near the
// optimum after 200): below the -LL of the initial estimates (by importance
// sampling, as the end's), within 25 of method 3's optimum (SAEM holds tvlV2
// and CMult at its start-up's values), V1 where the data put it (the
// simulation's 20), and no estimate said to want more iterations.
class SaemStartUpInf2 : public testing::TestWithParam<const char*> {};

TEST_P(SaemStartUpInf2, EndsBelowItsStartNearTheOptimum) {
  const double optimum = MethodThreeOptimum();
  const Fit f = FitFromOwnStart(GetParam(), "50");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_NE(f.run.out.find(" of the initial estimates: it passes again from them"),
            std::string::npos);
  const double initial = testtext::NumberAfter(f.run.out, "initial estimates -LL=");
  ASSERT_TRUE(std::isfinite(initial)) << f.run.out.substr(0, 4000);
  EXPECT_GT(initial, optimum + 50);
  EXPECT_LT(f.minusll, initial - 50);
  EXPECT_LT(f.minusll, optimum + 25);
  EXPECT_GT(f.minusll, optimum - 1);
  EXPECT_NEAR(f.tvlV1, std::log(20.0), 0.3);
  EXPECT_EQ(f.run.err.find("had not settled"), std::string::npos) << f.run.err;
  EXPECT_EQ(f.run.err.find("above the -LL"), std::string::npos) << f.run.err;
}

INSTANTIATE_TEST_SUITE_P(Methods, SaemStartUpInf2, testing::Values("7", "8", "9"));

// The MAP-NP start of method 3: its passes end far above the initial
// estimates, so the engine starts from them and reaches the optimum.
TEST(MapNpStartInf2, KeepsTheInitialEstimatesAndReachesTheOptimum) {
  const double optimum = MethodThreeOptimum();
  const Fit f = FitFromOwnStart("3", "300", {"/xmapnp", "3"});
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_NE(f.run.out.find("MAP-NP passes end at a MAP objective of "), std::string::npos);
  EXPECT_NE(f.run.out.find(" of the initial estimates: the engine starts from the initial "
                           "estimates"),
            std::string::npos);
  EXPECT_GE(f.code, 1);
  EXPECT_LE(f.code, 3);
  EXPECT_NEAR(f.minusll, optimum, 0.05);
}

}  // namespace
